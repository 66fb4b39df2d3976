#include "vision/face_detection.hpp"

#include <algorithm>
#include <cmath>

namespace modaro::vision {

namespace {

// Tile starts along one axis: tiles of `size` covering [0, extent], neighbours sharing at
// least a quarter of a tile so that a face up to that size is whole in one of them.
std::vector<double> tileStarts(double extent, double size) {
    if (extent <= size) {
        return {(extent - size) / 2};
    }
    const int count = static_cast<int>(std::ceil((extent - size) / (0.75 * size))) + 1;
    std::vector<double> starts;
    for (int i = 0; i < count; ++i) {
        starts.push_back((extent - size) * i / (count - 1));
    }
    return starts;
}

} // namespace

std::vector<DetectionTile> detectionTiles(int imageWidth, int imageHeight) {
    const double aspect = static_cast<double>(detectorInputWidth) / detectorInputHeight;
    // Level 0: the smallest rectangle of the detector's aspect that holds the whole photo.
    double width = std::max<double>(imageWidth, imageHeight * aspect);
    double height = width / aspect;
    std::vector<DetectionTile> tiles;
    for (int level = 0; level < 3; ++level) {
        // Enlarging a tile more than twice adds no detail the detector could use.
        if (level > 0 && width < detectorInputWidth / 2.0) {
            break;
        }
        for (double top : tileStarts(imageHeight, height)) {
            for (double left : tileStarts(imageWidth, width)) {
                tiles.push_back({left, top, width, height, level});
            }
        }
        width /= 2;
        height /= 2;
    }
    return tiles;
}

std::vector<FaceCandidate> tileCandidates(const std::vector<float>& scores,
                                          const std::vector<float>& boxes,
                                          const DetectionTile& tile, int imageWidth,
                                          int imageHeight, float threshold) {
    std::vector<FaceCandidate> found;
    const std::size_t count = std::min(scores.size() / 2, boxes.size() / 4);
    const double margin = 0.03;
    const bool innerLeft = tile.left > 0.5;
    const bool innerTop = tile.top > 0.5;
    const bool innerRight = tile.left + tile.width < imageWidth - 0.5;
    const bool innerBottom = tile.top + tile.height < imageHeight - 0.5;
    for (std::size_t i = 0; i < count; ++i) {
        const float score = scores[i * 2 + 1];
        if (!(score >= threshold)) {
            continue;
        }
        const double x1 = boxes[i * 4], y1 = boxes[i * 4 + 1];
        const double x2 = boxes[i * 4 + 2], y2 = boxes[i * 4 + 3];
        if (!(x2 > x1) || !(y2 > y1)) {
            continue;
        }
        if (tile.level > 0 && (x2 - x1 > fineLevelShare || y2 - y1 > fineLevelShare)) {
            continue;
        }
        if ((innerLeft && x1 < margin) || (innerTop && y1 < margin) ||
            (innerRight && x2 > 1 - margin) || (innerBottom && y2 > 1 - margin)) {
            continue;
        }
        found.push_back({tile.left + x1 * tile.width, tile.top + y1 * tile.height,
                         tile.left + x2 * tile.width, tile.top + y2 * tile.height, score,
                         tile.level});
    }
    return found;
}

namespace {

double area(const FaceCandidate& c) {
    return (c.right - c.left) * (c.bottom - c.top);
}

double intersection(const FaceCandidate& a, const FaceCandidate& b) {
    const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return (w > 0 && h > 0) ? w * h : 0.0;
}

// Whether the candidate's centre lies on the head around `face`: its box widened by a
// quarter of its width at each side and raised by half its height (the hair).
bool onHeadOf(const FaceCandidate& candidate, const FaceCandidate& face) {
    const double cx = (candidate.left + candidate.right) / 2;
    const double cy = (candidate.top + candidate.bottom) / 2;
    const double w = face.right - face.left, h = face.bottom - face.top;
    return cx >= face.left - w / 4 && cx <= face.right + w / 4 && cy >= face.top - h / 2 &&
           cy <= face.bottom;
}

} // namespace

std::vector<FaceCandidate> suppressOverlaps(std::vector<FaceCandidate> candidates, double overlap) {
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const FaceCandidate& a, const FaceCandidate& b) { return a.score > b.score; });
    std::vector<FaceCandidate> kept;
    for (const auto& candidate : candidates) {
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const FaceCandidate& k) {
            const double shared = intersection(candidate, k);
            const double iou = shared / (area(candidate) + area(k) - shared);
            return iou > overlap;
        });
        if (!duplicate) {
            kept.push_back(candidate);
        }
    }
    // A tile that cuts through a face can show its lower half as a face of its own, well
    // inside the whole face's box: a box lying mostly inside a larger one is that part. And
    // a fine tile of a large photo shows the hair above a face with enough texture to pass
    // for a small face: a box centred on a larger face's head and well below its size is
    // part of that head.
    std::vector<FaceCandidate> whole;
    for (const auto& candidate : kept) {
        const bool part = std::any_of(kept.begin(), kept.end(), [&](const FaceCandidate& k) {
            return area(k) > area(candidate) &&
                   (intersection(candidate, k) > 0.7 * area(candidate) ||
                    (area(candidate) < headPartShare * area(k) && onHeadOf(candidate, k)));
        });
        if (!part) {
            whole.push_back(candidate);
        }
    }
    return whole;
}

std::vector<DetectorRect> faceRects(const std::vector<FaceCandidate>& candidates, int imageWidth,
                                    int imageHeight) {
    std::vector<DetectorRect> rects;
    for (const auto& c : candidates) {
        const double left = std::clamp(c.left, 0.0, static_cast<double>(imageWidth));
        const double right = std::clamp(c.right, 0.0, static_cast<double>(imageWidth));
        const double top = std::clamp(c.top, 0.0, static_cast<double>(imageHeight));
        const double bottom = std::clamp(c.bottom, 0.0, static_cast<double>(imageHeight));
        if (right <= left || bottom <= top) {
            continue;
        }
        rects.push_back(detectorRectFromTopLeft(left / imageWidth, top / imageHeight,
                                                (right - left) / imageWidth,
                                                (bottom - top) / imageHeight));
    }
    return rects;
}

namespace {

bool centreInside(const FaceCandidate& a, const FaceCandidate& b) {
    const double cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    return cx >= b.left && cx <= b.right && cy >= b.top && cy <= b.bottom;
}

bool sameFace(const FaceCandidate& a, const FaceCandidate& b) {
    return centreInside(a, b) && centreInside(b, a);
}

// Halved copies of the photo, so that every tile is sampled from a copy at most twice
// its input size: averaging dozens of samples per input pixel would cost more than the
// detector itself.
std::vector<Bitmap> halvings(const Bitmap& photo) {
    std::vector<Bitmap> pyramid{photo};
    while (pyramid.back().width / 2 >= detectorInputWidth / 2 &&
           pyramid.back().height / 2 >= detectorInputHeight / 2) {
        pyramid.push_back(halved(pyramid.back()));
    }
    return pyramid;
}

std::vector<FaceCandidate> look(const std::vector<Bitmap>& pyramid, const DetectionTile& tile,
                                const FaceModelCall& model) {
    std::size_t step = 0;
    while (step + 1 < pyramid.size() && tile.width / (1 << (step + 1)) >= detectorInputWidth) {
        ++step;
    }
    const double scale = 1.0 / (1 << step);
    const Bitmap input =
        warp(pyramid[step],
             regionTransform(tile.left * scale, tile.top * scale, tile.width * scale,
                             tile.height * scale, detectorInputWidth, detectorInputHeight),
             detectorInputWidth, detectorInputHeight);
    const auto output = model(input);
    const Bitmap& photo = pyramid.front();
    return tileCandidates(output.scores, output.boxes, tile, photo.width, photo.height,
                          tile.level == 0 ? wholePhotoFaceThreshold : tileFaceThreshold);
}

} // namespace

bool seenByWholeLook(const FaceCandidate& face, const std::vector<FaceCandidate>& candidates) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const FaceCandidate& c) { return c.level == 0 && sameFace(c, face); });
}

std::vector<DetectionTile> contextTiles(const FaceCandidate& face) {
    const double aspect = static_cast<double>(detectorInputWidth) / detectorInputHeight;
    const double cx = (face.left + face.right) / 2, cy = (face.top + face.bottom) / 2;
    std::vector<DetectionTile> tiles;
    for (double framing : contextFramings) {
        const double height = framing * (face.bottom - face.top);
        const double width = height * aspect;
        // Looked at as the whole photo is: the whole photo's threshold, any size of face.
        tiles.push_back({cx - width / 2, cy - height / 2, width, height, 0});
    }
    return tiles;
}

bool seenAgain(const FaceCandidate& face, const std::vector<FaceCandidate>& inContext) {
    return std::any_of(inContext.begin(), inContext.end(),
                       [&](const FaceCandidate& c) { return sameFace(c, face); });
}

std::vector<DetectorRect> detectFaces(const Bitmap& photo, const FaceModelCall& model) {
    const auto pyramid = halvings(photo);
    std::vector<FaceCandidate> candidates;
    for (const auto& tile : detectionTiles(photo.width, photo.height)) {
        auto found = look(pyramid, tile, model);
        candidates.insert(candidates.end(), found.begin(), found.end());
    }
    std::vector<FaceCandidate> faces;
    for (const auto& face : suppressOverlaps(candidates, faceOverlap)) {
        bool confirmed = seenByWholeLook(face, candidates);
        for (const auto& tile : contextTiles(face)) {
            confirmed = confirmed || seenAgain(face, look(pyramid, tile, model));
        }
        if (confirmed) {
            faces.push_back(face);
        }
    }
    return faceRects(faces, photo.width, photo.height);
}

} // namespace modaro::vision
