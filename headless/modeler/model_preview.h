// The Modeler host's picture: the whole model (every layer, hidden elements included, so the
// template and every finished copy) seen from above at an angle, the template layers in their
// own tint.
#pragma once

#include <string>

#include "headless/modeler/model.h"
#include "headless/preview/raster.h"

namespace qp {

// Draws the model into a picture of the given size.
Canvas renderModel(const qm::Model &model, int width, int height);

// Draws the model and writes the picture as PNG; false with a one-line reason on failure.
bool writeModelPreview(const qm::Model &model, const std::string &path, int width, int height,
                       std::string &error);

}  // namespace qp
