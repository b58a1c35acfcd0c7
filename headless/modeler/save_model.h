// --save-model: the whole model as one LWO2 file, a LAYR for every non-empty layer, written from
// the model where it lies.  A layer of more points or polygons than a layer of the file can hold
// is split across several layers of the file; a model the format cannot hold at all is refused
// before anything is written.
#pragma once

#include <functional>
#include <string>

#include "headless/objects/lwo_writer.h"
#include "model.h"

namespace qm {

// Checks that every point of the layers in `mask` can be stored in an object file; false with
// "point N of layer L has a coordinate that does not fit a 32-bit float" (or "... that is not a
// number") for the first that cannot, N and L counted from 1 as the model counts them.
bool checkPositions(const Model &model, uint32_t mask, std::string &error);

// Writes the model; false with a one-line reason (nothing written) when it cannot be saved.
// `note` receives a line for every layer that is split, saying how.
bool saveModel(const std::string &path, const Model &model, std::string &error,
               const std::function<void(const std::string &)> &note,
               const qh::Lwo2Limits &limits = qh::Lwo2Limits());

}  // namespace qm
