// The Layout host's picture of a scene: a contact sheet of six frames spread from the scene's
// first frame to its last, in three columns and two rows, each tile labelled with its frame.
// Every shown object is drawn at its position, scale and rotation at that frame, read from the
// object file its block loads; hidden blocks (the null, a morph target) are not drawn, and the
// morph itself is not shown.
//
// An object's place at a frame comes from its motion keys, each of the nine channels (x, y, z,
// heading, pitch, bank, scale x, y, z) interpolated on its own (see spline.h).  The object's
// points are scaled, then turned by the bank about Z, then the pitch about X, then the heading
// about Y, all in degrees, then moved to the position; a child is placed within its parent.
// The turns follow the left-hand rule of the package's space: a positive heading turns +Z
// towards +X, a positive pitch turns +Z towards -Y, a positive bank turns +X towards +Y.  An
// object without keys stays at the origin, unturned and unscaled.
#pragma once

#include <string>
#include <vector>

#include "headless/layout/scene_reader.h"
#include "headless/objects/object_io.h"
#include "headless/preview/preview_options.h"
#include "headless/preview/raster.h"
#include "headless/preview/view.h"

namespace qp {

// The six frames of the sheet: first + k (last - first) / 5 rounded, k = 0 .. 5.
std::vector<int> sheetFrames(int first, int last);

// The value of one of the nine channels of an object's keys at a frame.
double channelValue(const std::vector<ql::SceneKey> &keys, int channel, double frame);

// The object's own transform at a frame (not including its parent's).
Transform objectTransform(const ql::SceneObject &object, double frame);

// Every object's transform in the world at a frame: its own within its parent's.
std::vector<Transform> sceneTransforms(const ql::SceneInfo &scene, double frame);

// Scale, then bank about Z, pitch about X, heading about Y (degrees), then the position.
Transform placement(const double position[3], const double hpb[3], const double scale[3]);

// Draws the sheet.  Object files are read from the names the scene gives (relative names from
// the working folder), each distinct file once.  With a `ground` (every layer of an object, in
// the scene's space) the terrain is drawn under the objects instead of the plain square and the
// shadows.  On failure (an object file that cannot be read) returns false with a one-line reason.
bool renderSceneSheet(const ql::SceneInfo &scene, int width, int height, Canvas &out,
                      std::string &error, const qh::ObjectData *ground = nullptr);

// Draws the sheet and writes it as PNG; false with a one-line reason on failure.
bool writeScenePreview(const ql::SceneInfo &scene, const std::string &path, int width,
                       int height, std::string &error, const qh::ObjectData *ground = nullptr);

// The Layout host's picture: keeps the last scene loaded, with its keys, and draws it at exit.
struct ScenePreview {
    PreviewOptions options;
    bool loaded = false;
    ql::SceneInfo last;
    const qh::ObjectData *ground = nullptr;  // --ground

    // After `loadScene` loaded a scene with its keys: keeps it for the picture.
    void keep(ql::SceneInfo &&scene);
    // Writes the sheet when one is asked for; false, after one line on standard error, when the
    // run loaded no scene or the picture cannot be drawn or written.
    bool finish(const char *program) const;
};

}  // namespace qp
