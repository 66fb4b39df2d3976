/*
 * Finds where a photo draws the eye and which box to treat as its main object. A saliency map is a
 * grid of non-negative values: attention gives the share of its total inside a box, and
 * regionsAbove joins cells at or above a threshold into 8-connected blobs, largest first.
 * salientRegions, subjectAgainstBorder and salientMatteSubject each call regionsAbove with their
 * own threshold. borderContrast builds a map of each cell's colour distance from the border, which
 * subjectAgainstBorder splits at Otsu's threshold. salientObjects pools detector finds, uncovered
 * blobs and an optional subject into scored candidates, and focusOf picks the surest of them.
 */
#include "vision/saliency.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace modaro::vision {

namespace {

// On a 64 x 64 map, 0.01 x 4096 = 40.96, so a blob needs at least 41 cells to be kept.
constexpr double smallestRegionShare = 0.01;
// A map blob's or border subject's score is this share of its attention.
constexpr double mapRegionWeight = 0.6;
// A blob mostly inside a detected object's box (or covering it) is that object.
constexpr double coveredShare = 0.6;

struct CellSpan {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // half-open
};

// Box values are shares of the photo (left, top, width, height), scaled to cells by rounding and
// clamped to the map. On a 64-wide map, x 0.5 with width 0.001 gives columns 32 to 32, which is
// empty and so is widened to 32 to 33; a box at x 1.0 gives 64, pulled back to 63 to 64.
CellSpan cellsOf(const SaliencyMap& map, const Box& b) {
    auto clampX = [&](double v) {
        return std::clamp(static_cast<int>(std::lround(v * map.width)), 0, map.width);
    };
    auto clampY = [&](double v) {
        return std::clamp(static_cast<int>(std::lround(v * map.height)), 0, map.height);
    };
    CellSpan span{clampX(b[0]), clampY(b[1]), clampX(b[0] + b[2]), clampY(b[1] + b[3])};
    // A box smaller than a cell still covers the cell it lies in.
    if (span.x1 <= span.x0) {
        span.x0 = std::min(span.x0, map.width - 1);
        span.x1 = span.x0 + 1;
    }
    if (span.y1 <= span.y0) {
        span.y0 = std::min(span.y0, map.height - 1);
        span.y1 = span.y0 + 1;
    }
    return span;
}

// Negative widths or heights count as no area.
double area(const Box& b) {
    return std::max(0.0, b[2]) * std::max(0.0, b[3]);
}

double intersection(const Box& a, const Box& b) {
    const double w = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]);
    const double h = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
    return w > 0 && h > 0 ? w * h : 0;
}

// The common area is measured against the smaller box, so a small region wholly inside a large
// object counts as covered, and so does a large region around a small object. A zero-area box is
// never covered.
bool covered(const Box& region, const std::vector<DetectedObject>& objects) {
    return std::any_of(objects.begin(), objects.end(), [&](const DetectedObject& object) {
        const double common = intersection(region, object.box);
        const double smaller = std::min(area(region), area(object.box));
        return smaller > 0 && common / smaller >= coveredShare;
    });
}

} // namespace

// Sums the cells in the box's span and divides by the whole map's sum; a map of all zeros gives 0
// rather than a division by zero.
double attention(const SaliencyMap& map, const Box& b) {
    if (map.width <= 0 || map.height <= 0 || map.values.empty()) {
        return 0;
    }
    const auto span = cellsOf(map, b);
    double inside = 0;
    for (int y = span.y0; y < span.y1; ++y) {
        for (int x = span.x0; x < span.x1; ++x) {
            inside += map.values[static_cast<std::size_t>(y) * map.width + x];
        }
    }
    const double total = std::accumulate(map.values.begin(), map.values.end(), 0.0);
    return total > 0 ? inside / total : 0;
}

namespace {

// The bounds of the map's cells at `threshold` or more, joined 8-connected, largest first;
// regions of less than 1 % of the map are dropped.
std::vector<Box> regionsAbove(const SaliencyMap& map, double threshold) {
    // Label 0 means not yet visited; blobs are numbered from 1 in the order the row-major scan
    // first meets them.
    std::vector<int> label(map.values.size(), 0);
    struct Region {
        int cells = 0;
        Box bounds;
    };
    std::vector<Region> regions;
    // An explicit stack rather than recursion, so call depth does not grow with blob size.
    std::vector<int> stack;
    for (int start = 0; start < static_cast<int>(map.values.size()); ++start) {
        if (label[start] != 0 || map.values[start] < threshold) {
            continue;
        }
        const int id = static_cast<int>(regions.size()) + 1;
        int cells = 0, minX = map.width, minY = map.height, maxX = -1, maxY = -1;
        // A cell is labelled when pushed, not when popped, so no cell enters the stack twice and
        // each is counted once.
        label[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            const int cx = cell % map.width, cy = cell / map.width;
            ++cells;
            minX = std::min(minX, cx), maxX = std::max(maxX, cx);
            minY = std::min(minY, cy), maxY = std::max(maxY, cy);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = cx + dx, ny = cy + dy;
                    if (nx < 0 || ny < 0 || nx >= map.width || ny >= map.height) {
                        continue;
                    }
                    const int next = ny * map.width + nx;
                    if (label[next] == 0 && map.values[next] >= threshold) {
                        label[next] = id;
                        stack.push_back(next);
                    }
                }
            }
        }
        // Inclusive cell bounds become shares of the map: columns 10 to 19 of a 64-wide map give
        // left 10/64 and width 10/64.
        regions.push_back({cells, Box{static_cast<double>(minX) / map.width,
                                      static_cast<double>(minY) / map.height,
                                      static_cast<double>(maxX + 1 - minX) / map.width,
                                      static_cast<double>(maxY + 1 - minY) / map.height}});
    }
    // A stable sort, so blobs with equal cell counts keep scan order.
    std::stable_sort(regions.begin(), regions.end(),
                     [](const Region& a, const Region& b) { return a.cells > b.cells; });
    std::vector<Box> boxes;
    for (const auto& region : regions) {
        if (region.cells >= smallestRegionShare * static_cast<double>(map.values.size())) {
            boxes.push_back(region.bounds);
        }
    }
    return boxes;
}

// The threshold that best splits the values in two (Otsu's: the largest variance between
// the two classes), over 256 steps from the least value to the largest.
double otsuThreshold(const std::vector<float>& values, double low, double high) {
    // A value equal to high would fall in bin 256 and is clamped into the last bin. This requires
    // high > low, which subjectAgainstBorder's contrast check ensures.
    constexpr int bins = 256;
    std::vector<double> count(bins, 0), sum(bins, 0);
    for (float v : values) {
        const int bin = std::clamp(static_cast<int>((v - low) / (high - low) * bins), 0, bins - 1);
        count[bin] += 1;
        sum[bin] += v;
    }
    const double total = static_cast<double>(values.size());
    const double totalSum = std::accumulate(sum.begin(), sum.end(), 0.0);
    // If no split has values on both sides, the threshold stays at high.
    double below = 0, belowSum = 0, bestSpread = -1, best = high;
    for (int bin = 0; bin + 1 < bins; ++bin) {
        below += count[bin];
        belowSum += sum[bin];
        const double above = total - below;
        if (below == 0 || above == 0) {
            continue;
        }
        const double difference = belowSum / below - (totalSum - belowSum) / above;
        // Between-class variance times the squared total count, a factor that is the same for
        // every split; the strict comparison keeps the lowest of tied splits.
        const double spread = below * above * difference * difference;
        if (spread > bestSpread) {
            bestSpread = spread;
            // With low 0 and high 256, a best split after bin 10 gives 256 x 11 / 256 = 11.
            best = low + (high - low) * (bin + 1) / bins;
        }
    }
    return best;
}

} // namespace

std::vector<Box> salientRegions(const SaliencyMap& map, double share) {
    if (map.width <= 0 || map.height <= 0 || map.values.empty()) {
        return {};
    }
    const double mean =
        std::accumulate(map.values.begin(), map.values.end(), 0.0) / map.values.size();
    const double peak = *std::max_element(map.values.begin(), map.values.end());
    // The peak can equal the mean only when every cell holds the same value.
    if (peak <= mean) {
        return {}; // a flat map has nothing that stands out
    }
    // Mean 2, peak 10 and share 0.5 give a threshold of 6.
    return regionsAbove(map, mean + share * (peak - mean));
}

SaliencyMap borderContrast(const Bitmap& grid) {
    if (grid.width < 3 || grid.height < 3) {
        return {};
    }
    std::vector<std::array<float, 3>> border;
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            // On a 64 x 64 grid this gathers 4 x 64 - 4 = 252 border cells.
            if (x == 0 || y == 0 || x == grid.width - 1 || y == grid.height - 1) {
                border.push_back({static_cast<float>(grid.at(x, y, 0)),
                                  static_cast<float>(grid.at(x, y, 1)),
                                  static_cast<float>(grid.at(x, y, 2))});
            }
        }
    }
    // 0.2 x 252 = 50.4 truncates to 50, so each cell takes its distance to its 51st nearest border
    // colour; a 3 x 3 grid has 8 border cells and an nth of 1.
    const auto nth = static_cast<std::ptrdiff_t>(borderColourShare * border.size());
    SaliencyMap map{grid.width, grid.height, {}};
    std::vector<float> distances(border.size());
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            for (std::size_t i = 0; i < border.size(); ++i) {
                float squares = 0;
                for (int c = 0; c < 3; ++c) {
                    const float d = grid.at(x, y, c) - border[i][c];
                    squares += d * d;
                }
                distances[i] = squares;
            }
            // Squared distances give the same order as true distances, so only the chosen one
            // needs a square root. Every slot is overwritten for each cell, so the buffer can be
            // reused.
            std::nth_element(distances.begin(), distances.begin() + nth, distances.end());
            map.values.push_back(std::sqrt(distances[nth]));
        }
    }
    return map;
}

std::optional<Box> subjectAgainstBorder(const SaliencyMap& contrast) {
    if (contrast.values.empty()) {
        return std::nullopt;
    }
    const auto [least, most] = std::minmax_element(contrast.values.begin(), contrast.values.end());
    // This check also ensures most > least, which otsuThreshold needs.
    if (*most - *least < minimumBorderContrast) {
        return std::nullopt; // one colour all over: nothing stands apart
    }
    const auto regions = regionsAbove(contrast, otsuThreshold(contrast.values, *least, *most));
    if (regions.empty()) {
        return std::nullopt;
    }
    return regions.front();
}

std::optional<SalientObject> salientMatteSubject(const SaliencyMap& matte) {
    if (matte.width <= 0 || matte.height <= 0 || matte.values.empty()) {
        return std::nullopt;
    }
    constexpr float half = 0.5f;
    const auto regions = regionsAbove(matte, half);
    if (regions.empty()) {
        return std::nullopt;
    }
    const auto& b = regions.front();
    // The mean counts every cell of one half or more inside the largest blob's bounds, including
    // cells of other blobs that fall in the same rectangle. The blob's own cells lie there, so
    // count is at least 1.
    const auto span = cellsOf(matte, b);
    double sum = 0;
    int count = 0;
    for (int y = span.y0; y < span.y1; ++y) {
        for (int x = span.x0; x < span.x1; ++x) {
            const float v = matte.values[static_cast<std::size_t>(y) * matte.width + x];
            if (v >= half) {
                sum += v;
                ++count;
            }
        }
    }
    return SalientObject{static_cast<float>(sum / count),
                         detectorRectFromTopLeft(b[0], b[1], b[2], b[3])};
}

bool focusInDoubt(const std::vector<DetectedObject>& objects) {
    // For an empty list max_element returns end, which counts as doubt; among equally confident
    // finds it returns the first.
    const auto surest =
        std::max_element(objects.begin(), objects.end(),
                         [](const auto& a, const auto& b) { return a.confidence < b.confidence; });
    if (surest == objects.end() || surest->confidence < sureObjectConfidence) {
        return true;
    }
    for (auto other = objects.begin(); other != objects.end(); ++other) {
        // Every other find must share at least 60 % of the smaller box with the surest find; any
        // one that doesn't leaves the focus in doubt.
        if (other != surest && !covered(other->box, {*surest})) {
            return true;
        }
    }
    return false;
}

std::vector<SalientObject> salientObjects(const std::vector<DetectedObject>& objects,
                                          const SaliencyMap& map,
                                          const std::optional<Box>& subject) {
    std::vector<SalientObject> salient;
    for (const auto& object : objects) {
        // Detector confidence 0.8 and attention 0.4 give 0.6.
        const double confidence = (object.confidence + attention(map, object.box)) / 2;
        const auto& b = object.box;
        salient.push_back(
            {static_cast<float>(confidence), detectorRectFromTopLeft(b[0], b[1], b[2], b[3])});
    }
    // The blobs use the default share of 0.5; a blob covered by any detected object is left out as
    // already counted.
    for (const auto& region : salientRegions(map)) {
        if (!covered(region, objects)) {
            salient.push_back(
                {static_cast<float>(mapRegionWeight * attention(map, region)),
                 detectorRectFromTopLeft(region[0], region[1], region[2], region[3])});
        }
    }
    // The subject is added without the coverage test, so it can repeat a detected box; an
    // attention of 0.5 scores 0.3.
    if (subject) {
        const auto& b = *subject;
        salient.push_back({static_cast<float>(mapRegionWeight * attention(map, b)),
                           detectorRectFromTopLeft(b[0], b[1], b[2], b[3])});
    }
    return salient;
}

std::optional<Box> focusOf(const std::vector<SalientObject>& objects) {
    if (objects.empty()) {
        return std::nullopt;
    }
    const SalientObject* best = &objects.front();
    for (const auto& object : objects) {
        if (object.confidence > best->confidence) {
            best = &object;
        }
    }
    return box(best->rect);
}

} // namespace modaro::vision
