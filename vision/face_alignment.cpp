#include "vision/face_alignment.hpp"

namespace modaro::vision {

const std::array<Point2, 5>& alignedFacePoints() {
    static const std::array<Point2, 5> points{{{38.2946, 51.6963},
                                               {73.5318, 51.5014},
                                               {56.0252, 71.7366},
                                               {41.5493, 92.3655},
                                               {70.7299, 92.2041}}};
    return points;
}

std::optional<std::array<Point2, 5>> fivePoints(const std::vector<Point2>& p) {
    if (p.size() < 68) {
        return std::nullopt;
    }
    const auto mean = [&](std::initializer_list<int> indices) {
        Point2 sum;
        for (int i : indices) {
            sum.x += p[i].x;
            sum.y += p[i].y;
        }
        return Point2{sum.x / indices.size(), sum.y / indices.size()};
    };
    return std::array<Point2, 5>{mean({37, 38, 40, 41}), mean({43, 44, 46, 47}), p[30],
                                 mean({48, 60}), mean({54, 64})};
}

Affine similarityTransform(const std::array<Point2, 5>& from, const std::array<Point2, 5>& to) {
    Point2 fromMean, toMean;
    for (std::size_t i = 0; i < from.size(); ++i) {
        fromMean.x += from[i].x / from.size();
        fromMean.y += from[i].y / from.size();
        toMean.x += to[i].x / to.size();
        toMean.y += to[i].y / to.size();
    }
    double norm = 0, cosine = 0, sine = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const double px = from[i].x - fromMean.x, py = from[i].y - fromMean.y;
        const double qx = to[i].x - toMean.x, qy = to[i].y - toMean.y;
        norm += px * px + py * py;
        cosine += px * qx + py * qy;
        sine += px * qy - py * qx;
    }
    if (norm <= 0) {
        return Affine{};
    }
    const double a = cosine / norm, b = sine / norm;
    return Affine{a, -b, toMean.x - (a * fromMean.x - b * fromMean.y),
                  b, a,  toMean.y - (b * fromMean.x + a * fromMean.y)};
}

} // namespace modaro::vision
