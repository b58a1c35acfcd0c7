// The Layout host's page (--html): one self-contained HTML file that plays the scene it read back
// in a browser, offline, opened from the file itself.
//
// The page is the template the build made from web/ (the viewer, three.js bundled in, inline) with
// the scene's binary glTF, exactly the bytes --gltf writes for the same scene and ground, embedded
// as base64 in one or more <script type="application/octet-stream" class="quendal-glb"> elements
// (each at most kPageChunk bytes of the file, so no single string in the browser grows too large),
// which the viewer decodes in order.  The same inputs give the same bytes.
#pragma once

#include <string>

#include "headless/gltf/gltf_writer.h"
#include "headless/layout/scene_reader.h"
#include "headless/objects/object_io.h"

namespace ql {

// Bytes of the glb per embedded element (a multiple of 3, so only the last one is padded).
constexpr size_t kPageChunk = size_t(12) << 20;

// Whether this build can write the page; when not, `why` says why.
bool pageAvailable(std::string &why);

// Writes the page of `scene` (read with its keys) to `path`, as writeSceneGltf works out the glb
// (`ground` may be null), through a temporary renamed over `path`.  False with a one-line reason,
// and nothing written, on failure.
bool writeScenePage(const SceneInfo &scene, const qh::ObjectData *ground, const std::string &groundName,
                    const std::string &path, std::string &error);
// The same for a scene already planned (see planSceneGltf).
bool writeScenePage(const std::string &path, qg::GlbPlan &plan, std::string &error);

// Saves the page holding `glb`.
bool savePage(const std::string &path, const qg::Glb &glb, std::string &error);

}  // namespace ql
