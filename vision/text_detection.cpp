/*
 * Turns a text-probability map into rotated line rectangles and puts them in reading order.
 * findTextQuads thresholds the map into a mask and collects the outline pixels of each 8-connected
 * region. It fits each outline with its minimum-area rectangle through the convex hull, drops thin
 * or faint cores, then grows the survivors. The geometry helpers build the hull, orient a
 * rectangle so its reading axis points right, and test pixel centres against a quad for averaging.
 * inReadingOrder sorts the result top to bottom, then left to right within a row.
 */
#include "vision/text_detection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modaro::vision {

namespace {

using Point = std::pair<double, double>;

// Twice the signed area of triangle o, a, b: positive for a counter-clockwise turn in x-right,
// y-up axes, and zero when the three points are collinear.
double cross(const Point& o, const Point& a, const Point& b) {
    return (a.first - o.first) * (b.second - o.second) -
           (a.second - o.second) * (b.first - o.first);
}

// Andrew's monotone chain; collinear points are dropped.
std::vector<Point> convexHull(std::vector<Point> points) {
    // The monotone chain needs points sorted by x, then y, with duplicates removed. With fewer
    // than three distinct points, the sorted points are returned as they are.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) {
        return points;
    }
    // Room for both chains; k counts the points kept. A point is popped while the turn is not
    // strictly counter-clockwise, which drops collinear points.
    std::vector<Point> hull(points.size() * 2);
    std::size_t k = 0;
    for (const auto& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    // The upper chain walks back from the second-to-last point. `lower = k + 1` keeps its pops
    // from eating into the finished lower chain.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) {
            --k;
        }
        hull[k++] = points[i];
    }
    // The last point pushed repeats the first, so it is cut. Example: the corners of a unit square
    // come out as (0,0), (1,0), (1,1), (0,1).
    hull.resize(k - 1);
    return hull;
}

// Orients a rectangle given by axis u and its extents so that the reading axis is the
// side nearer to horizontal and points right.
TextQuad oriented(double ux, double uy, double minU, double maxU, double minV, double maxV) {
    // v is u turned a quarter turn, so (u, v) is an orthonormal frame, and the centre maps back
    // from (midU, midV) in that frame.
    const double vx = -uy, vy = ux;
    TextQuad quad;
    const double midU = (minU + maxU) / 2, midV = (minV + maxV) / 2;
    quad.centreX = ux * midU + vx * midV;
    quad.centreY = uy * midU + vy * midV;
    double ax = ux, ay = uy, along = (maxU - minU) / 2, across = (maxV - minV) / 2;
    // When v is nearer horizontal it becomes the reading axis and the extents swap. Example: u =
    // (0,1) gives v = (-1,0); |vx| = 1 > 0, so the axis becomes (-1,0) and is then flipped to
    // (1,0).
    if (std::abs(vx) > std::abs(ux)) {
        ax = vx;
        ay = vy;
        std::swap(along, across);
    }
    if (ax < 0) {
        ax = -ax;
        ay = -ay;
    }
    quad.axisX = ax;
    quad.axisY = ay;
    quad.halfWidth = along;
    quad.halfHeight = across;
    return quad;
}

// Whether the pixel centre (x, y) lies inside the quad.
bool contains(const TextQuad& quad, double x, double y) {
    // Projects the offset onto the reading axis and its normal. The extra 0.5 lets a pixel centre
    // up to half a pixel outside an edge still count.
    const double dx = x - quad.centreX, dy = y - quad.centreY;
    const double along = dx * quad.axisX + dy * quad.axisY;
    const double across = -dx * quad.axisY + dy * quad.axisX;
    return std::abs(along) <= quad.halfWidth + 0.5 && std::abs(across) <= quad.halfHeight + 0.5;
}

double meanInside(const TextProbabilityMap& map, const TextQuad& quad) {
    // Only the quad's axis-aligned bounds, clamped to the map, are scanned. The result is 0 when
    // no pixel centre falls inside, which fails any positive box threshold.
    const int x0 = std::max(0, static_cast<int>(std::floor(quad.left())));
    const int x1 = std::min(map.width - 1, static_cast<int>(std::ceil(quad.right())));
    const int y0 = std::max(0, static_cast<int>(std::floor(quad.top())));
    const int y1 = std::min(map.height - 1, static_cast<int>(std::ceil(quad.bottom())));
    double sum = 0;
    long count = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (contains(quad, x, y)) {
                sum += map.at(x, y);
                ++count;
            }
        }
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

// The outline pixels of every 8-connected region of the mask, region by region.
std::vector<std::vector<Point>> regionOutlines(const std::vector<char>& mask, int width, int height,
                                               int maximumRegions) {
    // Flood fill with an explicit stack. Labels mark pixels already claimed, so each pixel joins
    // exactly one region.
    std::vector<int> label(mask.size(), -1);
    std::vector<std::vector<Point>> outlines;
    std::vector<int> stack;
    auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height &&
               mask[static_cast<std::size_t>(y) * width + x];
    };
    for (int start = 0; start < width * height; ++start) {
        if (!mask[start] || label[start] >= 0) {
            continue;
        }
        // Once maximumRegions regions exist the scan stops, so regions found later in row-major
        // order are dropped.
        if (static_cast<int>(outlines.size()) >= maximumRegions) {
            break;
        }
        const int id = static_cast<int>(outlines.size());
        outlines.emplace_back();
        label[start] = id;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % width, y = at / width;
            // A pixel is on the outline when any of its four direct neighbours is outside the mask
            // or the image. Interior pixels cannot change the hull, so they are left out.
            if (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1)) {
                outlines[id].emplace_back(x, y);
            }
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (inside(x + dx, y + dy)) {
                        // The neighbour loop uses 8-connectivity, so pixels touching only
                        // diagonally join the same region.
                        const int next = (y + dy) * width + x + dx;
                        if (label[next] < 0) {
                            label[next] = id;
                            stack.push_back(next);
                        }
                    }
                }
            }
        }
    }
    return outlines;
}

} // namespace

// Each half-extent adds its absolute projection on x. Example: axis (0.6, 0.8) with half sizes 5
// and 2 gives left = centreX − 3 − 1.6.
double TextQuad::left() const {
    return centreX - std::abs(axisX) * halfWidth - std::abs(axisY) * halfHeight;
}
double TextQuad::right() const {
    return centreX + std::abs(axisX) * halfWidth + std::abs(axisY) * halfHeight;
}
double TextQuad::top() const {
    return centreY - std::abs(axisY) * halfWidth - std::abs(axisX) * halfHeight;
}
double TextQuad::bottom() const {
    return centreY + std::abs(axisY) * halfWidth + std::abs(axisX) * halfHeight;
}

// Tries each hull edge as the rectangle's axis and projects every hull vertex onto it, keeping the
// smallest area. A minimum-area rectangle has one side along a hull edge.
TextQuad smallestEnclosingRectangle(std::vector<Point> points) {
    const auto hull = convexHull(std::move(points));
    // No points yields a default quad, and a single point yields a zero-size quad at that point.
    if (hull.empty()) {
        return {};
    }
    if (hull.size() == 1) {
        TextQuad quad;
        quad.centreX = hull[0].first;
        quad.centreY = hull[0].second;
        return quad;
    }
    double bestArea = std::numeric_limits<double>::infinity();
    TextQuad best;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const auto& a = hull[i];
        const auto& b = hull[(i + 1) % hull.size()];
        const double length = std::hypot(b.first - a.first, b.second - a.second);
        if (length == 0) {
            continue;
        }
        const double ux = (b.first - a.first) / length, uy = (b.second - a.second) / length;
        double minU = std::numeric_limits<double>::infinity(), maxU = -minU;
        double minV = minU, maxV = -minU;
        for (const auto& p : hull) {
            const double u = p.first * ux + p.second * uy;
            const double v = -p.first * uy + p.second * ux;
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
        const double area = (maxU - minU) * (maxV - minV);
        // The 1e-9 margin keeps the first of nearly equal areas, so near-ties do not switch to a
        // later edge.
        if (area < bestArea - 1e-9) {
            bestArea = area;
            best = oriented(ux, uy, minU, maxU, minV, maxV);
        }
    }
    return best;
}

std::vector<TextQuad> findTextQuads(const TextProbabilityMap& map,
                                    const TextDetectionSettings& settings) {
    std::vector<char> mask(map.values.size());
    for (std::size_t i = 0; i < mask.size(); ++i) {
        mask[i] = map.values[i] > settings.pixelThreshold;
    }
    std::vector<TextQuad> quads;
    for (auto& outline : regionOutlines(mask, map.width, map.height, settings.maximumLines)) {
        TextQuad core = smallestEnclosingRectangle(std::move(outline));
        // Cores thinner than minimumSide map pixels are dropped before the costlier mean
        // probability is computed.
        if (std::min(core.width(), core.height()) < settings.minimumSide) {
            continue;
        }
        if (meanInside(map, core) < settings.boxThreshold) {
            continue;
        }
        // The detector was trained on lines shrunk by an offset proportional to
        // area / perimeter; growing them back by the same rule restores the whole line.
        const double offset = core.width() * core.height() * settings.unclipRatio /
                              (2 * (core.width() + core.height()));
        // Example: a 40 x 10 core with ratio 1.5 gives offset 400 * 1.5 / 100 = 6, so the line
        // grows to 52 x 22.
        TextQuad line = core;
        line.halfWidth += offset;
        line.halfHeight += offset;
        if (std::min(line.width(), line.height()) < settings.minimumSide + 2) {
            continue;
        }
        quads.push_back(line);
    }
    return quads;
}

std::vector<TextQuad> inReadingOrder(std::vector<TextQuad> quads) {
    // Stable sort by top edge, then by left edge; exact ties keep their input order.
    std::stable_sort(quads.begin(), quads.end(), [](const TextQuad& a, const TextQuad& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    // Lines on one row can start at slightly different heights: order them left to right.
    for (std::size_t i = 0; i + 1 < quads.size(); ++i) {
        // Insertion step: quad i+1 moves left while it shares a row with its predecessor and
        // starts further left. A row here means centres closer than half the smaller height. The
        // first failed test stops it. Example: tops 100 and 102, both 20 high, lefts 300 and 50:
        // the centres differ by 2 < 10, so they swap.
        for (std::size_t j = i + 1; j-- > 0;) {
            const auto& upper = quads[j];
            const auto& lower = quads[j + 1];
            const double tolerance = 0.5 * std::min(upper.height(), lower.height());
            if (std::abs(lower.centreY - upper.centreY) < tolerance &&
                lower.left() < upper.left()) {
                std::swap(quads[j], quads[j + 1]);
            } else {
                break;
            }
        }
    }
    return quads;
}

} // namespace modaro::vision
