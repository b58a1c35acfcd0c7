// The Modeler host's glTF: the whole model at the end of the run, static.  Every layer that holds
// points is one node, `layer-N` (N counted from 1), with a mesh of its own of the same name,
// hidden elements included.  The surfaces take their colours from `surfaces` (those of the files
// the host loaded); a surface without one gets the default grey.
#pragma once

#include <string>
#include <vector>

#include "headless/gltf/gltf_writer.h"
#include "headless/modeler/model.h"
#include "headless/objects/object_io.h"

namespace qm {

// The model's layers as the writer's records; `layers` receives each layer's geometry.
void modelGltfRecords(const Model &model, const std::vector<qh::ObjectSurface> &surfaces,
                      std::vector<qh::ObjectData> &layers, qg::Scene &out);

// Writes the model as binary glTF to `path`; false with a one-line reason, nothing written.
bool writeModelGltf(const Model &model, const std::vector<qh::ObjectSurface> &surfaces,
                    const std::string &path, std::string &error);

}  // namespace qm
