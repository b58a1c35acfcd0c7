// The model's layers as the writer's sources, and the split of a layer too large for one layer
// of the file.
//
// A layer of the model is split by its polygons, in order: each piece takes as many polygons as a
// layer of the file holds.  Its points are a run of the layer's points, from the lowest point its
// own and all later pieces' polygons use, up to where the next piece's run begins; points its
// polygons use beyond that run are repeated after it, so each piece stands on its own.  Copies
// pasted one after the other use their own points, so only a copy that straddles two pieces has
// points repeated.  Points no polygon uses follow in pieces of their own.
#include "save_model.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace qm {

namespace {

// A run of a model layer's points and polygons as one layer of the file.
class LayerPiece : public qh::Lwo2LayerSource {
public:
    LayerPiece(const Model &model, int layer, int number, size_t firstPoint, size_t endPoint,
               size_t firstPolygon, size_t endPolygon)
        : model_(model), layer_(model.layer(layer)), number_(number), firstPoint_(firstPoint),
          endPoint_(endPoint), firstPolygon_(firstPolygon), endPolygon_(endPolygon) {}

    // The points this piece's polygons use beyond its run, each once, in order of first use.
    void collectRepeated() {
        for (size_t i = firstPolygon_; i < endPolygon_; ++i) {
            const Polygon pg = layer_.polygons[i];
            for (uint32_t k = 0; k < pg.count; ++k) {
                uint32_t c = pg.point(k);
                if (c >= firstPoint_ && c < endPoint_) continue;
                if (repeatedIndex_.emplace(c, uint32_t(own() + repeated_.size())).second)
                    repeated_.push_back(c);
            }
        }
    }
    size_t own() const { return endPoint_ - firstPoint_; }
    size_t repeatedCount() const { return repeated_.size(); }

    int number() const override { return number_; }
    const std::string &name() const override { return name_; }
    size_t pointCount() const override { return own() + repeated_.size(); }
    void point(size_t i, double xyz[3]) const override {
        size_t at = i < own() ? firstPoint_ + i : repeated_[i - own()];
        const double *p = layer_.points.position(at);
        xyz[0] = p[0];
        xyz[1] = p[1];
        xyz[2] = p[2];
    }
    size_t polygonCount() const override { return endPolygon_ - firstPolygon_; }
    const uint32_t *polygon(size_t i, size_t &count) const override {
        const Polygon pg = layer_.polygons[firstPolygon_ + i];
        count = pg.count;
        if (firstPoint_ == 0 && pg.base == 0 && repeated_.empty()) return pg.corners;
        scratch_.resize(pg.count);
        for (uint32_t k = 0; k < pg.count; ++k) {
            uint32_t c = pg.point(k);
            scratch_[k] = (c >= firstPoint_ && c < endPoint_) ? uint32_t(c - firstPoint_)
                                                              : repeatedIndex_.at(c);
        }
        return scratch_.data();
    }
    uint32_t surface(size_t i) const override { return layer_.polygons[firstPolygon_ + i].surface; }
    size_t surfaceCount() const override { return model_.surfaceCount(); }
    const std::string &surfaceName(uint32_t s) const override { return model_.surfaceName(s); }
    bool positionsChecked() const override { return true; }  // saveModel checks the model first
    // Every piece of a layer carries every map of the layer, with the weights of its own points.
    size_t weightMapCount() const override { return layer_.weightMaps.size(); }
    const std::string &weightMapName(size_t m) const override {
        return model_.weightMapName(layer_.weightMaps[m].name);
    }
    void weightMapEntries(size_t m,
                          const std::function<void(uint32_t, float)> &entry) const override {
        const auto &entries = layer_.weightMaps[m].entries;
        auto below = [](const std::pair<uint32_t, float> &e, size_t point) { return e.first < point; };
        auto at = std::lower_bound(entries.begin(), entries.end(), firstPoint_, below);
        for (; at != entries.end() && at->first < endPoint_; ++at)
            entry(uint32_t(at->first - firstPoint_), at->second);
        for (size_t k = 0; k < repeated_.size(); ++k) {
            auto e = std::lower_bound(entries.begin(), entries.end(), size_t(repeated_[k]), below);
            if (e != entries.end() && e->first == repeated_[k]) entry(uint32_t(own() + k), e->second);
        }
    }

private:
    const Model &model_;
    const Layer &layer_;
    int number_;
    size_t firstPoint_, endPoint_, firstPolygon_, endPolygon_;
    std::string name_;
    std::vector<uint32_t> repeated_;
    std::unordered_map<uint32_t, uint32_t> repeatedIndex_;
    mutable std::vector<uint32_t> scratch_;
};

using Pieces = std::vector<std::unique_ptr<LayerPiece>>;

// Splits layer `li`; the first piece gets `number`, the others take `nextNumber` on.  False when
// some piece would still need more points than a layer of the file holds.
bool splitLayer(const Model &model, int li, int number, int &nextNumber,
                const qh::Lwo2Limits &limits, Pieces &out, std::string &error) {
    const Layer &l = model.layer(li);
    size_t points = l.pointCount(), polygons = l.polygonCount();
    size_t perPiece = limits.layerPolygons;
    size_t pieces = polygons == 0 ? 1 : (polygons + perPiece - 1) / perPiece;
    // Where each piece's run of points begins: the lowest point used from that piece on.
    std::vector<size_t> start(pieces + 1, points);
    for (size_t k = 0; k < pieces; ++k) {
        size_t lowest = points;
        for (size_t i = k * perPiece; i < std::min(polygons, (k + 1) * perPiece); ++i) {
            const Polygon pg = l.polygons[i];
            for (uint32_t c = 0; c < pg.count; ++c) lowest = std::min<size_t>(lowest, pg.point(c));
        }
        start[k] = lowest;
    }
    for (size_t k = pieces - 1; k-- > 0;) start[k] = std::min(start[k], start[k + 1]);
    start[0] = 0;
    size_t before = out.size();
    auto take = [&](size_t firstPoint, size_t endPoint, size_t firstPolygon, size_t endPolygon) {
        int n = out.size() == before ? number : nextNumber++;
        out.push_back(std::make_unique<LayerPiece>(model, li, n, firstPoint, endPoint,
                                                   firstPolygon, endPolygon));
        return out.back().get();
    };
    for (size_t k = 0; k < pieces; ++k) {
        size_t firstPolygon = std::min(polygons, k * perPiece);
        size_t endPolygon = std::min(polygons, (k + 1) * perPiece);
        size_t runEnd = start[k + 1];
        // The run ends after the last point this piece's polygons use; the points beyond it up
        // to the next run go into pieces of points only.
        size_t used = start[k];
        for (size_t i = firstPolygon; i < endPolygon; ++i) {
            const Polygon pg = l.polygons[i];
            for (uint32_t c = 0; c < pg.count; ++c)
                if (pg.point(c) < runEnd) used = std::max<size_t>(used, pg.point(c) + size_t(1));
        }
        if (endPolygon > firstPolygon || used > start[k]) {
            LayerPiece *piece = take(start[k], used, firstPolygon, endPolygon);
            piece->collectRepeated();
            if (piece->pointCount() > limits.layerPoints) {
                error = "layer " + std::to_string(li + 1) +
                        " cannot be split into layers of at most " +
                        std::to_string(limits.layerPoints) +
                        " points: its polygons use points too far apart";
                return false;
            }
        }
        for (size_t at = used; at < runEnd; at += limits.layerPoints)
            take(at, std::min(runEnd, at + limits.layerPoints), endPolygon, endPolygon);
    }
    return true;
}

}  // namespace

bool checkPositions(const Model &model, uint32_t mask, std::string &error) {
    for (int li = 0; li < model.layerCount(); ++li) {
        if (!(mask & (1u << li))) continue;
        const Layer &l = model.layer(li);
        for (size_t i = 0, n = l.pointCount(); i < n; ++i) {
            const double *p = l.points.position(i);
            if (qh::storablePosition(p)) continue;
            error = "point " + std::to_string(i + 1) + " of layer " + std::to_string(li + 1) + " " +
                    qh::unstorablePosition(p);
            return false;
        }
    }
    return true;
}

bool saveModel(const std::string &path, const Model &model, std::string &error,
               const std::function<void(const std::string &)> &note,
               const qh::Lwo2Limits &limits) {
    if (!checkPositions(model, model.allLayers(), error)) return false;
    Pieces pieces;
    std::vector<std::string> notes;
    int nextNumber = model.layerCount();  // numbers beyond every layer of the model
    for (int li = 0; li < model.layerCount(); ++li) {
        const Layer &l = model.layer(li);
        if (l.empty()) continue;
        if (l.pointCount() <= limits.layerPoints && l.polygonCount() <= limits.layerPolygons) {
            pieces.push_back(std::make_unique<LayerPiece>(model, li, li, 0, l.pointCount(), 0,
                                                          l.polygonCount()));
            continue;
        }
        size_t first = pieces.size();
        if (!splitLayer(model, li, li, nextNumber, limits, pieces, error)) return false;
        std::string numbers;
        size_t repeated = 0;
        for (size_t k = first; k < pieces.size(); ++k) {
            numbers += (k == first ? "" : k + 1 == pieces.size() ? " and " : ", ") +
                       std::to_string(pieces[k]->number());
            repeated += pieces[k]->repeatedCount();
        }
        notes.push_back("layer " + std::to_string(li + 1) + " holds " +
                        std::to_string(l.pointCount()) + " points and " +
                        std::to_string(l.polygonCount()) + " polygons, more than a layer of the file can hold (" +
                        std::to_string(limits.layerPoints) + " points, " +
                        std::to_string(limits.layerPolygons) + " polygons): saved as " +
                        std::to_string(pieces.size() - first) + " layers, numbered " + numbers +
                        (repeated ? " (" + std::to_string(repeated) + " points repeated where polygons cross a split)" : ""));
    }
    if (nextNumber - 1 > 0xFFFF) {
        error = "the model would need more than 65536 layers in the file";
        return false;
    }
    std::vector<const qh::Lwo2LayerSource *> layers;
    for (const auto &p : pieces) layers.push_back(p.get());
    // Every limit is checked before the notes go out and before anything is written.
    if (!layers.empty() && qh::lwo2FileSize(layers, limits, error) == 0) return false;
    for (const std::string &n : notes) note(n);
    return qh::writeLwo2Sources(path, layers, error, limits);
}

}  // namespace qm
