// The scene the Layout host read back as the glTF writer's records (see scene_gltf.h).
#include "headless/layout/scene_gltf.h"

#include <charconv>
#include <map>

namespace ql {

// Works in passes: all motion keys go into one store, then each block becomes a node at the
// block's own index, with object files read when a visible block or a morph first needs them. The
// meshes point into `objects` and the nodes into `out.keys`, so both must outlive any use of
// `out`. On a failed read it returns false with `out` partly filled.
bool sceneGltfRecords(const SceneInfo &scene, const qh::ObjectData *ground, const std::string &groundName,
                      std::deque<qh::ObjectData> &objects, qg::Scene &out, std::string &error) {
    out = qg::Scene{};
    out.generator = "Quendal quendal-layout";
    out.framesPerSecond = scene.framesPerSecond;
    out.firstFrame = scene.firstFrame;
    out.lastFrame = scene.lastFrame;

    // Each object file read once: as a mesh, a morph target, or both.
    std::map<std::string_view, const qh::ObjectData *> files;
    auto object = [&](const SceneObject &block) -> const qh::ObjectData * {
        auto found = files.find(block.name);
        if (found != files.end()) return found->second;
        // A deque keeps its elements in place as it grows at the end, so pointers already held by
        // `files` and the meshes stay good.
        qh::ObjectData &data = objects.emplace_back();
        std::string name(block.name), why;
        if (!qh::readObjectFile(name, data, why)) {
            error = "line " + std::to_string(block.line) + ": object file " + name + " cannot be read: " + why;
            return nullptr;
        }
        files.emplace(block.name, &data);
        return &data;
    };

    std::map<std::string_view, int> meshOf;
    std::string_view lastName;
    int lastMesh = -1;
    // Indexed by block from 0, while the sections count objects from 1. If two sections name one
    // object, the later one wins.
    std::vector<const SceneMorph *> morphOf(scene.objects.size(), nullptr);
    for (const SceneMorph &m : scene.morphs)
        if (m.object >= 1 && size_t(m.object) <= scene.objects.size()) morphOf[size_t(m.object) - 1] = &m;

    // Every block's keys in one store, which the nodes view.
    size_t keyCount = 0;
    for (const SceneObject &block : scene.objects) keyCount += block.motion.size();
    out.keys.reserve(keyCount);
    for (const SceneObject &block : scene.objects)
        for (const SceneKey &k : block.motion) {
            qg::MotionKey &key = out.keys.emplace_back();
            std::copy(std::begin(k.values), std::end(k.values), key.values);
            key.frame = k.frame;
            key.linear = k.linear;
            key.tension = k.tension;
            key.continuity = k.continuity;
            key.bias = k.bias;
        }

    out.nodes.reserve(scene.objects.size() + 1);
    // Taken only once the store is full, since growth could move it. The walk relies on the same
    // block order as the fill: blocks of 3, 2 and 4 keys start at 0, 3 and 5.
    const qg::MotionKey *keys = out.keys.data();
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject &block = scene.objects[i];
        qg::Node &node = out.nodes.emplace_back();
        char name[32] = "object-";
        // The digits start after the seven characters of "object-", and `to_chars` returns their
        // end, so no terminator is needed: index 0 gives "object-1".
        node.name.assign(name, std::to_chars(name + 7, name + sizeof name, i + 1).ptr);
        node.line = block.line;
        // Parents count from 1 and are accepted only from earlier blocks, which rules out cycles.
        // For i = 2, parent 2 becomes index 1, while parent 3, the block itself, becomes -1.
        node.parent = block.parent >= 1 && size_t(block.parent) <= i ? block.parent - 1 : -1;
        node.keys = {keys, block.motion.size()};
        keys += block.motion.size();
        // Such a block still gets its node and keys, so parent indices stay right and its children
        // keep its motion. The key pointer must advance before this skip.
        if (block.hidden || block.isNull) continue;

        // Copies of one object follow one another: the last block's mesh first.
        if (lastMesh < 0 || block.name != lastName) {
            auto mesh = meshOf.find(block.name);
            if (mesh == meshOf.end()) {
                const qh::ObjectData *data = object(block);
                if (!data) return false;
                qg::MeshSource source;
                source.name = std::string(block.name);
                source.object = data;
                out.meshes.push_back(std::move(source));
                mesh = meshOf.emplace(block.name, int(out.meshes.size()) - 1).first;
            }
            lastName = block.name;
            lastMesh = mesh->second;
        }
        node.mesh = lastMesh;

        // The morph: towards the object file of the block its section names.
        const SceneMorph *morph = morphOf[i];
        if (!block.morph || !morph || block.morphTarget < 1 || size_t(block.morphTarget) > scene.objects.size())
            continue;
        const SceneObject &target = scene.objects[size_t(block.morphTarget) - 1];
        if (target.isNull) continue;
        const qh::ObjectData *targetData = object(target);
        if (!targetData) return false;
        qg::MeshSource &source = out.meshes[size_t(node.mesh)];
        std::string targetName(target.name);
        // Targets belong to the mesh, so nodes sharing it share the list. With two targets listed,
        // a new name gets index 2 and a known one its old index.
        size_t t = 0;
        while (t < source.targetNames.size() && source.targetNames[t] != targetName) ++t;
        if (t == source.targetNames.size()) {
            source.targetNames.push_back(targetName);
            source.targets.push_back(targetData);
        }
        node.morphTarget = int(t);
        node.envelopeEnd = morph->endBehavior;
        for (const SceneEnvelopeKey &k : morph->keys)
            node.envelope.push_back({k.value, k.frame, k.linear, k.tension, k.continuity, k.bias});
    }

    // Added last, so the blocks' node indices don't shift.
    if (ground) {
        qg::MeshSource source;
        source.name = groundName;
        source.object = ground;
        out.meshes.push_back(std::move(source));
        qg::Node &node = out.nodes.emplace_back();
        node.name = "ground";
        node.mesh = int(out.meshes.size()) - 1;
    }
    return true;
}

bool planSceneGltf(const SceneInfo &scene, const qh::ObjectData *ground, const std::string &groundName,
                   ScenePlan &out, std::string &error) {
    // The records must be complete before planning, so a failed read skips the plan and leaves its
    // own error.
    return sceneGltfRecords(scene, ground, groundName, out.objects, out.records, error) &&
           out.plan.plan(out.records, error);
}

bool writeSceneGltf(const SceneInfo &scene, const qh::ObjectData *ground, const std::string &groundName,
                    const std::string &path, std::string &error) {
    // Holds the objects and records as well as the plan, and so must live until the file is
    // written.
    ScenePlan planned;
    if (!planSceneGltf(scene, ground, groundName, planned, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    return qg::writeGlb(path, planned.plan, error);
}

}  // namespace ql
