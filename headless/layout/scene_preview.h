// The Layout host's picture of a scene: a contact sheet of frames (by default six, spread from
// the scene's first frame to its last), each tile labelled with its frame.  Every shown object
// is drawn at its position, scale and rotation at that frame, read from the object file its
// block loads; hidden blocks (the null, a morph target) are not drawn, and the morph itself is
// not shown.  One camera serves every tile and frames where the objects land (their places
// after their last keys), so the copies are as large as the landing allows and motion reads
// from tile to tile; what flies outside that frame is cut off.
//
// An object's place at a frame comes from its motion keys, each of the nine channels (x, y, z,
// heading, pitch, bank, scale x, y, z) interpolated on its own (see spline.h).  The object's
// points are scaled, then turned by the bank about Z, then the pitch about X, then the heading
// about Y, all in degrees, then moved to the position; a child is placed within its parent.
// The turns follow the left-hand rule of the package's space: a positive heading turns +Z
// towards +X, a positive pitch turns +Z towards -Y, a positive bank turns +X towards +Y.  An
// object without keys stays at the origin, unturned and unscaled.
//
// The places are worked out while the scene is read (`ScenePoses` takes each block's keys from
// the reader and keeps only the transforms at the sheet's frames), so a scene of a million
// copies is never held with its keys for the picture.
#pragma once

#include <string>
#include <vector>

#include "headless/layout/scene_reader.h"
#include "headless/objects/object_io.h"
#include "headless/preview/preview_options.h"
#include "headless/preview/raster.h"
#include "headless/preview/spline.h"
#include "headless/preview/view.h"

namespace qp {

// The six frames of the sheet by default: first + k (last - first) / 5 rounded, k = 0 .. 5.
std::vector<int> sheetFrames(int first, int last);

// The most frames a sheet shows (--preview-frames).
constexpr size_t kMostSheetFrames = 24;

// Parses --preview-frames: 1 to kMostSheetFrames whole frames separated by commas ("0,40,80,120");
// false for anything else.
bool parseFrameList(const char *text, std::vector<int> &frames);

// The grid of `count` tiles on a sheet of that size: the columns and rows that give each tile
// the largest picture of the sheet's own shape (on a tie, more columns): six tiles are three
// columns and two rows, four are two and two, one is the whole sheet.
void sheetGrid(size_t count, int width, int height, int &columns, int &rows);

// The value of one of the nine channels of an object's keys at a frame.
double channelValue(const std::vector<ql::SceneKey> &keys, int channel, double frame);

// The object's own transform at a frame (not including its parent's).
Transform objectTransform(const ql::SceneObject &object, double frame);

// Every object's transform in the world at a frame: its own within its parent's.
std::vector<Transform> sceneTransforms(const ql::SceneInfo &scene, double frame);

// Scale, then bank about Z, pitch about X, heading about Y (degrees), then the position.
Transform placement(const double position[3], const double hpb[3], const double scale[3]);

// An object's transform in the world, as the sheet keeps it: the turn and scale in single
// precision (plenty for a picture), the position in double.
struct Pose {
    float m[9];
    double t[3];

    Transform transform() const;
};

// Every object's pose at each frame of the sheet, and where it lands, worked out from its keys
// as the reader passes them.  `frames` empty: the six default frames of the scene being read.
class ScenePoses : public ql::SceneKeySink {
public:
    explicit ScenePoses(std::vector<int> frames = {}) : requested_(std::move(frames)) {}

    void begin(const ql::SceneInfo &scene) override;
    void object(const ql::SceneInfo &scene, const ql::SceneKey *keys, size_t count) override;
    // The same from a scene read with its keys.
    void fromScene(const ql::SceneInfo &scene);

    const std::vector<int> &frames() const { return frames_; }
    size_t objects() const { return poses_.empty() ? 0 : poses_[0].size(); }
    // Object i (from 0) at frame k of `frames()`, or, for k = frames().size(), where it lands.
    const Pose &at(size_t i, size_t k) const { return poses_[k][i]; }

private:
    size_t slots() const { return frames_.size() + 1; }
    void add(const ql::SceneObject &object, size_t index, const ql::SceneKey *keys, size_t count);

    std::vector<int> requested_, frames_;
    // By frame, then by object: a tile reads its frame's poses in order.
    std::vector<std::vector<Pose>> poses_;
    // Room reused from object to object.
    std::vector<const ql::SceneKey *> order_;
    std::vector<ChannelKey> channel_[9];
    std::vector<double> angles_, sines_, cosines_, values_;
    std::vector<Transform> own_;
};

// Draws the sheet.  Object files are read from the names the scene gives (relative names from
// the working folder), each distinct file once.  With a `ground` (every layer of an object, in
// the scene's space) the terrain is drawn under the objects instead of the plain square and the
// shadows.  On failure (an object file that cannot be read) returns false with a one-line reason.
bool renderSceneSheet(const ql::SceneInfo &scene, const ScenePoses &poses, int width, int height, Canvas &out,
                      std::string &error, const qh::ObjectData *ground = nullptr);
// The same for a scene read with its keys, at the six default frames or at `frames`.
bool renderSceneSheet(const ql::SceneInfo &scene, int width, int height, Canvas &out, std::string &error,
                      const qh::ObjectData *ground = nullptr, const std::vector<int> &frames = {});

// The Layout host's picture: keeps the last scene loaded and its poses, and draws it at exit.
struct ScenePreview {
    PreviewOptions options;
    std::vector<int> frames;                 // --preview-frames; empty: the six default frames
    bool loaded = false;
    ql::SceneInfo last;
    ScenePoses poses;
    const qh::ObjectData *ground = nullptr;  // --ground

    // After `loadScene` loaded a scene: keeps it with the poses read with it.
    void keep(ql::SceneInfo &&scene, ScenePoses &&read);
    // After `loadScene` loaded a scene with its keys: keeps it, its poses worked out from them.
    void keep(ql::SceneInfo &&scene);
    // Writes the sheet when one is asked for; false, after one line on standard error, when the
    // run loaded no scene or the picture cannot be drawn or written.
    bool finish(const char *program) const;
};

}  // namespace qp
