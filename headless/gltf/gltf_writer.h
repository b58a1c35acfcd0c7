// Binary glTF 2.0 (.glb) of a scene or a model, for every viewer, engine and 3D package that reads
// glTF.  Both hosts use it: the Layout host for the scene it read back, animated, the Modeler host
// for its model, static.  It knows neither host: each hands over plain records.
//
// What the file holds (docs/hosts.md describes it for readers of the file):
// - one mesh per object file, shared by every node that loads it; one primitive per surface (and
//   kind: triangles, lines, points), all over the mesh's one POSITION accessor; polygons become
//   fans of triangles from their first point; no normals (viewers shade flat);
// - one material per surface colour, pbrMetallicRoughness with the colour as its base colour
//   factor, not metallic, fully rough; a surface without a colour gets the default grey;
// - one node per record, named as given, its parent kept; a node without a mesh for hidden
//   blocks and nulls;
// - one animation, "scene", with the channels of every node whose motion changes: translation and
//   scale as cubic-spline channels that follow the key interpolation of headless/preview/spline.h
//   exactly, rotation as linear channels sampled at every frame where heading, pitch or bank
//   change (16-bit normalized quaternion components), and the morph weight.
//
// Axes: the package is left-handed with Y up, glTF right-handed with Y up.  A point (x, y, z)
// becomes (x, y, -z); a rotation R becomes S R S with S = diag(1, 1, -1), which turns heading and
// pitch the other way and keeps bank; scale is unchanged.
//
// Time: frame f is at (f - F0) / fps seconds, F0 the smaller of the first frame and the earliest
// key the file animates, so no time is negative.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "headless/objects/object_io.h"

namespace qg {

// One motion key: x, y, z, heading, pitch, bank (degrees), scale x, y, z, in the package's space.
struct MotionKey {
    double values[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    int frame = 0;
    int linear = 0;  // 1: the segment after this key is a straight line
    double tension = 0, continuity = 0, bias = 0;
};

// One key of a morph envelope: the weight towards the morph target.
struct EnvelopeKey {
    double value = 0;
    int frame = 0;
    int linear = 0;
    double tension = 0, continuity = 0, bias = 0;
};

// After an envelope's last key the weight holds (any other value), repeats the envelope from its
// first key, or drops to 0.
enum EnvelopeEnd { kEnvelopeRepeat = 2, kEnvelopeReset = 3 };

// A mesh: an object file with every layer together, and the morph targets that nodes use with it
// (each with the object's points, in the same order).
struct MeshSource {
    std::string name;
    const qh::ObjectData *object = nullptr;
    std::vector<std::string> targetNames;
    std::vector<const qh::ObjectData *> targets;
};

struct Node {
    std::string name;
    int line = 0;                  // the line messages name it by ("object-5 (line 40)"); 0: none
    int mesh = -1;                 // index into Scene::meshes; -1: no mesh
    int parent = -1;               // index of an earlier node; -1: a root
    std::span<const MotionKey> keys;  // in any order (taken in order of their frames, ties in
                                      // this order); none: at the origin, unturned, at scale 1.
                                      // The caller keeps them (Scene::keys, for one)
    int morphTarget = -1;          // index into the mesh's targets; -1: no morph
    std::vector<EnvelopeKey> envelope;  // the weight's keys (any order, as `keys`)
    int envelopeEnd = 1;
};

struct Scene {
    std::string generator;         // the asset's generator
    double framesPerSecond = 30;
    int firstFrame = 0, lastFrame = 0;
    std::vector<MeshSource> meshes;
    std::vector<Node> nodes;
    std::vector<MotionKey> keys;   // room for the nodes' keys, for callers that copy them
};

// Receives a file's bytes in order: the file itself, or the page that embeds it.
class ByteSink {
public:
    virtual void write(const void *data, size_t size) = 0;

protected:
    ~ByteSink() = default;
};

// A scene's file worked out but not yet written: every check that can refuse the scene made,
// the place and size of every part known, the key frames' data computed.  The per-frame
// rotations, most of the file, are computed only as `write` produces the bytes, so the file is
// never held whole.
class GlbPlan {
public:
    GlbPlan();
    ~GlbPlan();
    GlbPlan(const GlbPlan &) = delete;
    GlbPlan &operator=(const GlbPlan &) = delete;

    // Works the file out.  False with a one-line reason, and nothing planned, when the scene
    // cannot be written: frames per second that are not positive, a morph target whose points
    // do not match its object, a value or a time that does not fit a 32-bit float, two frames
    // that fall on the same 32-bit time, a file beyond the 4 GB a glb can hold, or too little
    // memory.
    bool plan(const Scene &scene, std::string &error);

    // The file's length in bytes (0 before a plan).
    uint64_t size() const;

    // The file's bytes, header, JSON chunk, binary chunk, in order to `sink`, through a buffer
    // of 1 MiB.  The scene planned must still be there, unchanged.  Nothing can refuse the scene
    // here; memory running out throws std::bad_alloc.
    void write(ByteSink &sink);

private:
    struct Builder;
    std::unique_ptr<Builder> builder_;
};

// The file in its two parts held whole, the JSON chunk (in pieces, one after the other) and the
// binary chunk, each padded to 4 bytes: for tests, and for bytes made some other way.
struct Glb {
    std::vector<std::string> json;
    std::string bin;

    size_t jsonSize() const;
    std::string jsonText() const;  // the pieces together
    // The file's framing: the file header with the JSON chunk's header, which the JSON pieces
    // follow; then, when there is binary data, the binary chunk's header before `bin`.
    std::string header() const;
    std::string binHeader() const;
};

// Works the file out and makes it whole in memory; false with a one-line reason (see
// GlbPlan::plan), and `out` empty, when the scene cannot be written.
bool buildGlb(const Scene &scene, Glb &out, std::string &error);

// The file's bytes: header, JSON chunk, binary chunk.
std::string glbBytes(const Glb &glb);

// Plans the scene's file and writes it to `path` as every writer of the hosts does (a temporary
// beside it, synced and renamed over it, so a failure leaves an earlier file as it was), the
// bytes going to the file as they are made.  False with a one-line reason, and nothing written,
// on failure.
bool writeGlb(const std::string &path, const Scene &scene, std::string &error);
// The same for a scene already planned (a plan may be written more than once).
bool writeGlb(const std::string &path, GlbPlan &plan, std::string &error);

// For tests: whether the per-frame rotations may take 256-bit registers where the processor has
// them (the default).  Both ways give the same bytes.
void allowWideRotations(bool allow);

// The name the default grey material carries, and its colour (that of the surfaces the hosts'
// object writer describes).
extern const char *const kDefaultSurface;
constexpr double kDefaultGrey = 0.784314;

}  // namespace qg
