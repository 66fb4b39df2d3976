/*
 * Finds objects in a photo with a single-shot detector that has a fixed 300-pixel square input.
 * detectObjects shows the detector the whole photo and a 3 x 3 grid of overlapping half-size
 * tiles. It decodes each output against the shared anchor list, drops objects cut off by a tile
 * edge inside the photo, maps the boxes back to photo-normalized coordinates and clips them.
 * Everything found then goes through one suppression pass that merges the copies of an object seen
 * by more than one tile. The anchors are built once, and their order must match the order of the
 * model's outputs.
 */
#include "vision/object_detection.hpp"

#include <algorithm>
#include <cmath>

namespace modaro::vision {

namespace {

constexpr int anchorLayers = 6;
constexpr double minimumScale = 0.2;
constexpr double maximumScale = 0.95;
// Box offsets are scaled: centres by 10, sizes (as logarithms) by 5.
constexpr double centreScale = 10;
constexpr double sizeScale = 5;

// Scales rise linearly across the layers, from 0.2 at layer 0 to 0.95 at layer 5. Layer 2, for
// example, gives 0.2 + 0.75 * 2 / 5 = 0.5.
double layerScale(int layer) {
    return minimumScale + (maximumScale - minimumScale) * layer / (anchorLayers - 1);
}

// Anchors are appended by layer, then row, then column, then shape. Decoding pairs the i-th anchor
// with the model's i-th output, so this order must not change. Per layer the counts are 19² * 3 =
// 1083, then 10² * 6, 5² * 6, 3² * 6, 2² * 6 and 1 * 6, which makes 1917.
std::vector<Anchor> makeAnchors() {
    constexpr int strides[anchorLayers] = {16, 32, 64, 128, 256, 512};
    constexpr double ratios[] = {1.0, 2.0, 0.5, 3.0, 0.3333};
    std::vector<Anchor> anchors;
    for (int layer = 0; layer < anchorLayers; ++layer) {
        std::vector<std::pair<double, double>> shapes; // scale, ratio
        const double scale = layerScale(layer);
        if (layer == 0) {
            // The finest layer has three anchors per cell: a fixed 0.1 square and two anchors at
            // its own scale of 0.2, with ratios 2 and 1/2.
            shapes = {{0.1, 1.0}, {scale, 2.0}, {scale, 0.5}};
        } else {
            for (double ratio : ratios) {
                shapes.push_back({scale, ratio});
            }
            // The extra square anchor is the geometric mean of this layer's scale and the next
            // one's. The last layer uses 1.0 as its next scale, so its extra anchor is sqrt(0.95)
            // ≈ 0.975.
            const double next = layer == anchorLayers - 1 ? 1.0 : layerScale(layer + 1);
            shapes.push_back({std::sqrt(scale * next), 1.0});
        }
        // Partial cells count, so stride 16 gives ceil(300 / 16) = 19 cells a side.
        const int cells =
            static_cast<int>(std::ceil(static_cast<double>(objectInputSize) / strides[layer]));
        for (int y = 0; y < cells; ++y) {
            for (int x = 0; x < cells; ++x) {
                for (const auto& [s, ratio] : shapes) {
                    // The ratio is width over height. Ratio 2 at scale 0.5 gives a width of about
                    // 0.707 and a height of about 0.354.
                    anchors.push_back({(x + 0.5) / cells, (y + 0.5) / cells, s * std::sqrt(ratio),
                                       s / std::sqrt(ratio)});
                }
            }
        }
    }
    return anchors;
}

double area(const Box& b) {
    return b[2] * b[3];
}

// A Box is [left, top, width, height]. Boxes that are disjoint or only touch share an area of 0.
double intersection(const Box& a, const Box& b) {
    const double w = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]);
    const double h = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
    return (w > 0 && h > 0) ? w * h : 0.0;
}

// A region of the photo in pixels, shown to the detector stretched to its square input.
struct ObjectTile {
    double left, top, width, height;
};

// Gives tile origins spread evenly from 0 to extent - size, with steps of at most 0.75 * size.
// When size is half the extent this gives three starts: 0, extent / 4 and extent / 2. For extent
// 1000 and size 500, count = ceil(500 / 375) + 1 = 3.
std::vector<double> starts(double extent, double size) {
    if (extent <= size) {
        return {0};
    }
    const int count = static_cast<int>(std::ceil((extent - size) / (0.75 * size))) + 1;
    std::vector<double> result;
    for (int i = 0; i < count; ++i) {
        result.push_back((extent - size) * i / (count - 1));
    }
    return result;
}

// An object reaching to a tile edge that lies inside the photo is cut: a neighbouring tile
// or the whole photo sees it whole.
bool cutByInnerEdge(const Box& b, const ObjectTile& tile, int width, int height) {
    // The margin is 1% of the tile's input. An edge is tested only when it lies inside the photo,
    // with a 0.5-pixel tolerance, so an object touching the photo's own border is kept.
    constexpr double margin = 0.01;
    return (tile.left > 0.5 && b[0] < margin) || (tile.top > 0.5 && b[1] < margin) ||
           (tile.left + tile.width < width - 0.5 && b[0] + b[2] > 1 - margin) ||
           (tile.top + tile.height < height - 0.5 && b[1] + b[3] > 1 - margin);
}

} // namespace

// The static local is built on the first call and then shared by every caller.
const std::vector<Anchor>& objectAnchors() {
    static const std::vector<Anchor> anchors = makeAnchors();
    return anchors;
}

// With no labels nothing is decoded. count is the smallest of the anchor count and the number of
// entries the two outputs hold, so a short output is never read past.
std::vector<DetectedObject> decodeObjects(const ObjectModelOutput& output,
                                          const std::vector<std::string>& labels,
                                          const std::vector<Anchor>& anchors, float threshold) {
    std::vector<DetectedObject> objects;
    const std::size_t classes = labels.size();
    if (classes == 0) {
        return objects;
    }
    const std::size_t count =
        std::min({anchors.size(), output.boxes.size() / 4, output.logits.size() / classes});
    // sigmoid(logit) >= threshold, without an exp per logit.
    const double logitThreshold = std::log(threshold / (1.0 - threshold));
    for (std::size_t i = 0; i < count; ++i) {
        const float* logits = &output.logits[i * classes];
        const auto& anchor = anchors[i];
        const float* offsets = &output.boxes[i * 4];
        // The offsets come in [y, x, h, w] order. A centre offset of 1 on an anchor of height 0.5
        // moves the centre by 1 / 10 * 0.5 = 0.05.
        const double centreY = offsets[0] / centreScale * anchor.height + anchor.centreY;
        const double centreX = offsets[1] / centreScale * anchor.width + anchor.centreX;
        // Sizes are exponentiated, so an offset of 0 keeps the anchor's size and an offset of 5
        // multiplies it by e.
        const double height = std::exp(offsets[2] / sizeScale) * anchor.height;
        const double width = std::exp(offsets[3] / sizeScale) * anchor.width;
        // Class 0 is the background and is skipped. One anchor can give several objects if several
        // classes pass the threshold.
        for (std::size_t c = 1; c < classes; ++c) {
            // Written as a negated test so that NaN logits are skipped as well.
            if (!(logits[c] >= logitThreshold)) {
                continue;
            }
            const float confidence = 1.0f / (1.0f + std::exp(-logits[c]));
            objects.push_back({labels[c],
                               confidence,
                               {centreX - width / 2, centreY - height / 2, width, height}});
        }
    }
    return objects;
}

std::vector<DetectedObject> suppressObjectOverlaps(std::vector<DetectedObject> objects,
                                                   double overlap) {
    // The sort is stable, so objects with equal confidence keep their input order. Both passes
    // below rely on best-first order.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const DetectedObject& a, const DetectedObject& b) {
                         return a.confidence > b.confidence;
                     });
    std::vector<DetectedObject> kept;
    for (const auto& object : objects) {
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
            if (k.label != object.label) {
                return false;
            }
            const double shared = intersection(object.box, k.box);
            // The test is IoU against the limit. Two boxes of zero area give 0 / 0, which compares
            // false, so such an object is never dropped as a duplicate here.
            return shared / (area(object.box) + area(k.box) - shared) > overlap;
        });
        if (!duplicate) {
            kept.push_back(object);
        }
    }
    // A tile that shows part of a large object (the upper body of a person) can find that
    // part as an object of its own, well inside the whole one's box.
    std::vector<DetectedObject> whole;
    for (const auto& object : kept) {
        // A box is dropped when a strictly larger box with its label covers more than 70% of its
        // area.
        const bool part = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
            return k.label == object.label && area(k.box) > area(object.box) &&
                   intersection(object.box, k.box) > 0.7 * area(object.box);
        });
        if (!part) {
            whole.push_back(object);
        }
    }
    return whole;
}

std::vector<DetectedObject> detectObjects(const Bitmap& photo, const ObjectModelCall& model,
                                          const std::vector<std::string>& labels) {
    const double w = photo.width, h = photo.height;
    // The whole photo comes first, followed by the 3 x 3 grid of half-size tiles that starts gives
    // for a non-empty photo.
    std::vector<ObjectTile> tiles{{0, 0, w, h}};
    for (double top : starts(h, h / 2)) {
        for (double left : starts(w, w / 2)) {
            tiles.push_back({left, top, w / 2, h / 2});
        }
    }
    std::vector<DetectedObject> found;
    for (const auto& tile : tiles) {
        // The tile is stretched to the detector's square input, so decoded boxes are normalized to
        // the tile.
        const Bitmap input = warp(photo,
                                  regionTransform(tile.left, tile.top, tile.width, tile.height,
                                                  objectInputSize, objectInputSize),
                                  objectInputSize, objectInputSize);
        for (auto object : decodeObjects(model(input), labels, objectAnchors(), objectThreshold)) {
            // The whole-photo tile is never filtered. The cut test uses the box in tile
            // coordinates, before it is mapped back.
            if (tile.width < w && cutByInnerEdge(object.box, tile, photo.width, photo.height)) {
                continue;
            }
            auto& b = object.box;
            // Maps from tile to photo coordinates. For a 1000-pixel-wide photo and a tile with
            // left 250 and width 500, a box x of 0.5 becomes (250 + 250) / 1000 = 0.5.
            b = {(tile.left + b[0] * tile.width) / w, (tile.top + b[1] * tile.height) / h,
                 b[2] * tile.width / w, b[3] * tile.height / h};
            // Clipped to the photo: boxes may reach past its edges.
            const double left = std::clamp(b[0], 0.0, 1.0), top = std::clamp(b[1], 0.0, 1.0);
            const double right = std::clamp(b[0] + b[2], 0.0, 1.0);
            const double bottom = std::clamp(b[1] + b[3], 0.0, 1.0);
            // A box lying wholly outside the photo clips to nothing and is dropped.
            if (right <= left || bottom <= top) {
                continue;
            }
            b = {left, top, right - left, bottom - top};
            found.push_back(std::move(object));
        }
    }
    return suppressObjectOverlaps(std::move(found), objectOverlap);
}

std::vector<Box> boxesOf(const std::vector<DetectedObject>& objects, const std::string& label,
                         float minimumConfidence) {
    std::vector<Box> boxes;
    for (const auto& object : objects) {
        // Objects keep their input order, so an input sorted by confidence stays sorted.
        if (object.label == label && object.confidence >= minimumConfidence) {
            boxes.push_back(object.box);
        }
    }
    return boxes;
}

} // namespace modaro::vision
