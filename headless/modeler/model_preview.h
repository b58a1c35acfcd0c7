// The Modeler host's picture: the whole model (every layer, hidden elements included, so the
// template and every finished copy) seen from above at an angle, the template layers in their
// own tint, with a sign of the X, Y and Z axes in the lower left corner.
#pragma once

#include <string>

#include "headless/modeler/model.h"
#include "headless/preview/raster.h"

namespace qp {

// The axis sign: a short line along each of +X, +Y and +Z as the camera sees it, each with its
// letter, in the lower left corner of the canvas.
void drawAxisSign(Canvas &canvas, const Camera &camera);

// Draws the model into a picture of the given size.
Canvas renderModel(const qm::Model &model, int width, int height);

// Draws the model and writes the picture as PNG; false with a one-line reason on failure.
bool writeModelPreview(const qm::Model &model, const std::string &path, int width, int height,
                       std::string &error);

}  // namespace qp
