// The Layout host's glTF: the scene it read back, animated, with an optional ground.
//
// Every object block is one node named `object-K`, K its place among the scene's blocks counted
// from 1 (the numbering ParentObject uses), with its parent kept.  Hidden blocks and nulls are
// nodes without a mesh; every other block shares the one mesh of its object file.  A block whose
// morph section names a morph target gets the target's object file as a morph target of its mesh,
// and its envelope as the weight's keys.  The ground, when given, is one more node, `ground`,
// static, after the blocks.
#pragma once

#include <deque>
#include <string>

#include "headless/gltf/gltf_writer.h"
#include "headless/layout/scene_reader.h"
#include "headless/objects/object_io.h"

namespace ql {

// Writes `scene` (read with its keys) as binary glTF to `path`, reading every object file it
// needs once (relative names from the working folder).  `ground` may be null.  False with a
// one-line reason, and nothing written, on failure.
bool writeSceneGltf(const SceneInfo &scene, const qh::ObjectData *ground, const std::string &groundName,
                    const std::string &path, std::string &error);

// A scene's glTF worked out once, for the glTF and the page alike: the object files read, the
// records over them and the plan over the records (each refers to the one before, so it stays
// where it was made).
struct ScenePlan {
    std::deque<qh::ObjectData> objects;
    qg::Scene records;
    qg::GlbPlan plan;

    ScenePlan() = default;
    ScenePlan(const ScenePlan &) = delete;
    ScenePlan &operator=(const ScenePlan &) = delete;
};
// Reads the object files and plans the file; false with a one-line reason (without the path).
bool planSceneGltf(const SceneInfo &scene, const qh::ObjectData *ground, const std::string &groundName,
                   ScenePlan &out, std::string &error);

// The records the writer gets, for tests: `objects` receives the object files read.
bool sceneGltfRecords(const SceneInfo &scene, const qh::ObjectData *ground, const std::string &groundName,
                      std::deque<qh::ObjectData> &objects, qg::Scene &out, std::string &error);

}  // namespace ql
