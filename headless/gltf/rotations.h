// The glTF writer's per-frame rotations: heading, pitch and bank (degrees) of a node's keys at
// every frame of a window, as unit quaternions in the glTF's axes, Ry(-h) Rx(-p) Rz(b), in 16-bit
// normalized components (x, y, z, w), each sample on the side of the one before it so every step
// turns the short way.  Made a block of frames at a time, in vector lanes where the processor has
// them; every processor and system gives the same bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "headless/preview/spline.h"

namespace qg {

// The quaternion (x, y, z, w) of heading, pitch and bank (degrees) in the glTF's axes, from
// correctly rounded sines and cosines (the project's qdlSinCos): a node's one orientation.
void rotationQuaternion(double heading, double pitch, double bank, double q[4]);

struct RotationBlock;

class RotationSampler {
public:
    static constexpr size_t kFrames = 256;  // the most frames one call of `next` makes

    RotationSampler();
    ~RotationSampler();
    RotationSampler(const RotationSampler &) = delete;
    RotationSampler &operator=(const RotationSampler &) = delete;

    // Starts a node from frame `first`: heading, pitch and bank as `channels` (keys in order of
    // their frames, evaluated as qp::evaluateChannel does), those that never change (`still`)
    // at `stillValue`.  The channels must stay as they are until the node's last `next`.
    void start(const std::vector<qp::ChannelKey> *channels, const bool *still, const double *stillValue,
               long long first);
    // The next n frames' components (n at most kFrames), 8 bytes a frame, into out.
    void next(size_t n, char *out);

private:
    std::unique_ptr<RotationBlock> block_;
    void (*kernel_)(RotationBlock &, size_t, char *);
};

}  // namespace qg
