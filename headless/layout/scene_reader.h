// The scene loading of the Layout host's generic-layout record: reads a scene file as the 3D
// package reads it and checks everything it names.
//
// The file is a list of whitespace-separated tokens in lines that end with CR LF, the last line
// included: the header (LWSC, version 1, FirstFrame, LastFrame, FrameStep, FramesPerSecond),
// then object blocks:
//
//   AddNullObject NAME | LoadObject NAME      (the name is the rest of the line)
//   ShowObject A B                            (0 0: hidden)
//   ObjectMotion (unnamed)
//   9                                         (channels)
//   K, then K keys of 14 numbers              (visible blocks only: a hidden block has no keys)
//   EndBehavior N
//   [ParentObject N]                          (an earlier object, counted from 1)
//   ShadowOptions N
//   [Metamorph (envelope)
//    [channels, K, then K keys of 6 numbers]  (no body when the envelope could not be read)
//    EndBehavior N  MorphTarget N  MorphSurfaces N]
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// One motion key of an object block, as its two lines hold it:
//   x y z heading pitch bank
//   scale-x scale-y scale-z frame linear tension continuity bias
struct SceneKey {
    double values[9] = {};      // x, y, z, heading, pitch, bank, scale x, y, z
    int frame = 0;
    int linear = 0;             // 1: the segment after this key is linear
    double tension = 0, continuity = 0, bias = 0;
};

// One object block.  Scenes hold a million of these, so the record stays small: the name is a
// view of the scene's own name store (each distinct name is kept once), and keys are kept only
// when asked for.
struct SceneObject {
    std::string_view name;      // the object's file (LoadObject) or the null's name
    std::vector<SceneKey> motion;  // the motion keys, filled only when keys are asked for
    int keys = 0;               // motion keys
    int parent = 0;             // ParentObject, 0 for none
    int morphKeys = 0;
    int morphTarget = 0;
    int line = 0;               // the line the block starts on
    bool isNull = false;        // AddNullObject
    bool hidden = false;        // ShowObject 0 0
    bool morph = false;         // has a Metamorph section
    bool morphBody = false;     // ... with an envelope body
};

// One key of a morph envelope, as its two lines hold it: value, then frame, linear flag and
// tension, continuity, bias.
struct SceneEnvelopeKey {
    double value = 0;
    int frame = 0;
    int linear = 0;
    double tension = 0, continuity = 0, bias = 0;
};

// An object block's morph section, kept only when keys are asked for.
struct SceneMorph {
    int object = 0;             // the block, counted from 1
    int endBehavior = 0;        // the section's EndBehavior
    std::vector<SceneEnvelopeKey> keys;
};

struct SceneInfo {
    int firstFrame = 0, lastFrame = 0, frameStep = 0;
    double framesPerSecond = 0;
    std::vector<SceneObject> objects;
    // With keys asked for: the morph section of every block that has one, in block order.
    std::vector<SceneMorph> morphs;
    // The distinct object names the objects' `name` views point into; copies of the scene
    // share it, so the views stay valid while any copy lives.
    std::shared_ptr<const std::deque<std::string>> names;

    int hiddenCount() const;
    int keyCount() const;       // motion keys over all objects
};

// What a reader hands the keys of each object block to, as it meets them, for a caller that
// needs only what the keys give (the picture's places at a few frames) and not the keys
// themselves: each block's keys are passed once, then dropped.
struct SceneKeySink {
    virtual ~SceneKeySink() = default;
    // After the header, before the first block.
    virtual void begin(const SceneInfo &scene) = 0;
    // After each block's ShadowOptions: the block (its morph section not yet read) and its motion
    // keys in the file's order.  The block is scene.objects.back().
    virtual void object(const SceneInfo &scene, const SceneKey *keys, size_t count) = 0;
};

// Parses the text of a scene file.  On failure returns false with a one-line reason that names
// the line.  With `withKeys` every object's motion keys are kept in `motion`; without it no key
// is stored (only counted).
bool parseScene(std::string_view text, SceneInfo &scene, std::string &error, bool withKeys = false,
                SceneKeySink *sink = nullptr);

// Reads the file at `path` (opened read-only; a regular file is mapped, anything else, such as a
// pipe, is read to its end) and parses it as `parseScene` does.  On failure returns false with a
// one-line reason ("the file cannot be opened", "the file cannot be read" or the parser's).
bool readSceneFile(const char *path, SceneInfo &scene, std::string &error, bool withKeys = false,
                   SceneKeySink *sink = nullptr);

// Checks that every object file the scene loads can be read as an object file (each distinct
// name once, names resolved as given, from the working folder).  On failure returns false with
// a one-line reason.
bool checkSceneObjects(const SceneInfo &scene, std::string &error);

// `loadScene` of the generic-layout record: reads, parses and checks the scene, logs a `scene`
// event and prints a one-line summary; a scene it cannot read gets one message on standard
// error and a `scene_error` event.  Returns 1 for a loaded scene, 0 otherwise.  With `kept`
// the scene is read with its motion keys and, once loaded, handed over in `*kept`; with `sink`
// every block's keys go to it as they are read (see SceneKeySink), and `keepKeys` false keeps
// the scene in `*kept` without them.
int loadScene(const char *file, const char *name, SceneInfo *kept = nullptr, SceneKeySink *sink = nullptr,
              bool keepKeys = true);

// The C entry for `GenericLayout::loadScene`.
int loadSceneEntry(void *data, const char *file, const char *name);

}  // namespace ql
