#include "vision/bitmap.hpp"
#include "vision/face_alignment.hpp"
#include "vision/face_detection.hpp"
#include "vision/object_detection.hpp"
#include "vision/pose_estimation.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace modaro::vision {
namespace {

TEST(DetectionTiles, CoverThePhotoAtThreeScalesWithOverlap) {
    const auto tiles = detectionTiles(2200, 1467);
    ASSERT_FALSE(tiles.empty());
    EXPECT_NEAR(tiles[0].width, 2200, 1e-9);
    EXPECT_NEAR(tiles[0].height, 1650, 1e-9);
    // Every point of the photo lies inside a tile of the finest level.
    const double finest = tiles.back().width;
    EXPECT_NEAR(finest, 550, 1e-9);
    for (double x = 0; x <= 2200; x += 50) {
        for (double y = 0; y <= 1467; y += 50) {
            const bool covered =
                std::any_of(tiles.begin(), tiles.end(), [&](const DetectionTile& t) {
                    return t.width == finest && x >= t.left && x <= t.left + t.width &&
                           y >= t.top && y <= t.top + t.height;
                });
            EXPECT_TRUE(covered) << x << "," << y;
        }
    }
    // Tiles are not enlarged more than twice.
    EXPECT_EQ(detectionTiles(160, 120).size(), 1u);
    for (const auto& tile : detectionTiles(320, 240)) {
        EXPECT_GE(tile.width, 160);
    }
}

TEST(TileCandidates, DropsLowScoresAndFacesCutByInnerEdges) {
    // Left edge inside the photo, the others at its border.
    const DetectionTile tile{100, 0, 400, 300, 1};
    const std::vector<float> scores{0.1f, 0.9f, 0.2f, 0.8f, 0.5f, 0.5f, 0.05f, 0.95f, 0.f, 1.f};
    const std::vector<float> boxes{0.5f, 0.5f, 0.6f, 0.6f,  // kept
                                   0.0f, 0.2f, 0.1f, 0.3f,  // cut by the inner left edge
                                   0.3f, 0.3f, 0.4f, 0.4f,  // score too low
                                   0.9f, 0.9f, 1.0f, 1.0f,  // at the photo's own corner: kept
                                   0.2f, 0.2f, 0.6f, 0.6f}; // too large for a fine tile
    const auto found = tileCandidates(scores, boxes, tile, 500, 300, 0.7f);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(
        tileCandidates(scores, boxes, DetectionTile{0, 0, 500, 300, 0}, 500, 300, 0.7f).size(), 4u);
    EXPECT_NEAR(found[0].left, 300, 1e-4);
    EXPECT_NEAR(found[0].bottom, 180, 1e-4);
    EXPECT_NEAR(found[1].right, 500, 1e-4);
}

TEST(SuppressOverlaps, KeepsTheBestOfEachFace) {
    const std::vector<FaceCandidate> candidates{
        {0, 0, 10, 10, 0.8f}, {1, 1, 11, 11, 0.9f}, {50, 50, 60, 60, 0.75f}, {2, 2, 6, 6, 0.95f}};
    const auto kept = suppressOverlaps(candidates, 0.4);
    // The two views of the first face overlap by IoU 0.68: the better one stays. The small
    // box inside it is a part of that face, whatever its score.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].score, 0.9f);
    EXPECT_EQ(kept[1].score, 0.75f);
}

TEST(SuppressOverlaps, HairAboveAFaceIsPartOfItsHead) {
    // A face of 100 x 130 at (400, 300); the astronaut enlarged to 2200 px showed a wide
    // box on her hair just above her face.
    const FaceCandidate face{400, 300, 500, 430, 0.95f};
    struct Case {
        const char* name;
        FaceCandidate other;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"hair just above", {410, 245, 490, 298, 0.85f}, false},
        {"beside the ear", {500, 340, 530, 380, 0.9f}, false},
        {"a small face below the chin", {420, 440, 470, 500, 0.9f}, true},
        {"a small face two widths away", {650, 300, 700, 360, 0.9f}, true},
        {"a face as large as this one above it", {390, 160, 500, 290, 0.9f}, true},
    };
    for (const auto& c : cases) {
        const auto kept = suppressOverlaps({face, c.other}, faceOverlap);
        EXPECT_EQ(kept.size(), c.kept ? 2u : 1u) << c.name;
        EXPECT_EQ(kept.front().score, 0.95f) << c.name;
    }
}

TEST(FaceContext, AFaceOnlyAFineTileSawMustBeSeenAgainInItsSurroundings) {
    const FaceCandidate face{500, 130, 540, 185, 0.98f, 1};
    // Wider looks centred on it, of the detector's aspect, 6 and 8 times its height.
    const auto tiles = contextTiles(face);
    ASSERT_EQ(tiles.size(), contextFramings.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_NEAR(tiles[i].height, contextFramings[i] * 55, 1e-9);
        EXPECT_NEAR(tiles[i].width * detectorInputHeight, tiles[i].height * detectorInputWidth,
                    1e-6);
        EXPECT_NEAR(tiles[i].left + tiles[i].width / 2, 520, 1e-9);
        EXPECT_NEAR(tiles[i].top + tiles[i].height / 2, 157.5, 1e-9);
        EXPECT_EQ(tiles[i].level, 0);
    }
    struct Case {
        const char* name;
        std::vector<FaceCandidate> others;
        bool seenWhole;
    };
    const std::vector<Case> wholeLooks = {
        {"no other candidate", {}, false},
        {"the same face in the whole photo", {{498, 128, 542, 190, 0.75f, 0}}, true},
        {"the same face only in another fine tile", {{501, 131, 540, 186, 0.9f, 2}}, false},
        {"another face in the whole photo", {{100, 100, 140, 150, 0.99f, 0}}, false},
        {"a larger box holding it, whose centre is elsewhere",
         {{400, 50, 545, 400, 0.9f, 0}},
         false},
    };
    for (const auto& c : wholeLooks) {
        EXPECT_EQ(seenByWholeLook(face, c.others), c.seenWhole) << c.name;
    }
    const std::vector<Case> againLooks = {
        {"nothing in the wider look", {}, false},
        {"the face again", {{502, 133, 541, 188, 0.9f, 0}}, true},
        {"a face beside it", {{560, 130, 600, 185, 0.9f, 0}}, false},
    };
    for (const auto& c : againLooks) {
        EXPECT_EQ(seenAgain(face, c.others), c.seenWhole) << c.name;
    }
}

TEST(FaceRects, ClipsToThePhotoInDetectorCoordinates) {
    const auto rects = faceRects({{-10, 50, 40, 150, 1.f}, {5, 5, 5, 9, 1.f}}, 100, 200);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].x, 0, 1e-12);
    EXPECT_NEAR(rects[0].width, 0.4, 1e-12);
    EXPECT_NEAR(rects[0].y, 0.25, 1e-12);
    EXPECT_NEAR(rects[0].height, 0.5, 1e-12);
}

TEST(Alignment, RecoversAKnownSimilarity) {
    // Scale 2, rotation 90 degrees, shift (10, 20).
    std::array<Point2, 5> moved;
    const auto& reference = alignedFacePoints();
    for (std::size_t i = 0; i < 5; ++i) {
        moved[i] = {10 - 2 * reference[i].y, 20 + 2 * reference[i].x};
    }
    const Affine m = similarityTransform(reference, moved);
    EXPECT_NEAR(m.a, 0, 1e-9);
    EXPECT_NEAR(m.b, -2, 1e-9);
    EXPECT_NEAR(m.c, 10, 1e-9);
    EXPECT_NEAR(m.d, 2, 1e-9);
    EXPECT_NEAR(m.e, 0, 1e-9);
    EXPECT_NEAR(m.f, 20, 1e-9);
    EXPECT_FALSE(fivePoints(std::vector<Point2>(67)).has_value());
}

TEST(Bitmap, GreyscaleHasNoColourToSpeakOf) {
    // 20 x 10 pixels of grey level 100, then `coloured` of them given the chroma `offset`.
    const auto picture = [](int coloured, int offset) {
        Bitmap p{20, 10, std::vector<std::uint8_t>(600, 100)};
        for (int i = 0; i < coloured; ++i) {
            p.rgb[i * 3] = static_cast<std::uint8_t>(100 + offset);
        }
        return p;
    };
    struct Case {
        const char* what;
        Bitmap picture;
        bool grey;
    };
    const Case cases[] = {
        {"grey levels only", picture(0, 0), true},
        {"chroma noise within the tolerance everywhere", picture(200, greyTolerance), true},
        {"colour everywhere", picture(200, greyTolerance + 1), false},
        {"colour in 1 % (2 pixels)", picture(2, 40), true},
        {"colour in 1.5 % (3 pixels)", picture(3, 40), false},
        {"no pixels", Bitmap{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isGreyscale(c.picture), c.grey) << c.what;
    }
}

// Resizes and crops take a faster path of their own; a shear too small to move any sample
// sends the same map through the general path, which must give the very same pixels.
TEST(Warp, ResizesMatchTheGeneralPath) {
    Bitmap source{37, 23, {}};
    std::uint32_t state = 12345;
    for (int i = 0; i < source.width * source.height * 3; ++i) {
        state = state * 1664525u + 1013904223u;
        source.rgb.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    struct Case {
        const char* what;
        Affine map;
        int width, height;
    };
    const Case cases[] = {
        {"enlarged", regionTransform(0, 0, 37, 23, 101, 59), 101, 59},
        {"shrunk by about 3", regionTransform(0, 0, 37, 23, 12, 8), 12, 8},
        {"shrunk past the sample limit", regionTransform(0, 0, 37, 23, 3, 2), 3, 2},
        {"a crop reaching past the edges", regionTransform(-5.5, 20.25, 30, 9, 17, 6), 17, 6},
        {"stretched along one axis", regionTransform(3, 2, 10, 20, 40, 5), 40, 5},
    };
    for (const auto& c : cases) {
        Affine sheared = c.map;
        sheared.b = 1e-300;
        const Bitmap fast = warp(source, c.map, c.width, c.height);
        const Bitmap general = warp(source, sheared, c.width, c.height);
        EXPECT_EQ(fast.rgb, general.rgb) << c.what;
        EXPECT_EQ(fast.width, c.width) << c.what;
    }
}

TEST(Warp, ShowsARegionAndRepeatsEdgePixels) {
    Bitmap source{2, 1, {255, 0, 0, 0, 0, 255}};
    const Bitmap out = warp(source, regionTransform(0, 0, 4, 1, 4, 1), 4, 1);
    EXPECT_EQ(out.at(0, 0, 0), 255);
    EXPECT_EQ(out.at(3, 0, 2), 255); // beyond the right edge: the edge pixel
    const Bitmap shrunk = warp(Bitmap{4, 4, std::vector<std::uint8_t>(48, 200)},
                               regionTransform(0, 0, 4, 4, 1, 1), 1, 1);
    EXPECT_EQ(shrunk.at(0, 0, 1), 200);
    // Halving averages 2 x 2 blocks and drops an odd last column.
    const Bitmap half = halved(Bitmap{3,
                                      2,
                                      {0, 0, 0, 100, 100, 100, 9, 9, 9, //
                                       50, 50, 50, 250, 250, 250, 9, 9, 9}});
    ASSERT_EQ(half.width, 1);
    ASSERT_EQ(half.height, 1);
    EXPECT_EQ(half.at(0, 0, 0), 100);
}

TEST(PoseEstimation, MapsKeypointsToJointsWithNeckBetweenShoulders) {
    std::vector<float> output(17 * 3, 0.f);
    const auto set = [&](int i, float y, float x, float s) {
        output[i * 3] = y, output[i * 3 + 1] = x, output[i * 3 + 2] = s;
    };
    set(0, 0.25f, 0.5f, 0.9f); // nose
    set(5, 0.5f, 0.75f, 0.8f); // left shoulder (the person's own, on the photo's right)
    set(6, 0.5f, 0.25f, 0.6f); // right shoulder
    const SquareRegion region{-100, 0, 400}; // reaches past the left edge of a 200 x 400 photo
    const auto keypoints = keypointsInPhoto(output, region);
    ASSERT_EQ(keypoints.size(), 17u);
    const auto body = bodyObservation(keypoints, 200, 400);
    EXPECT_NEAR(body.at("nose").x, 0.5, 1e-6);
    EXPECT_NEAR(body.at("nose").y, 0.75, 1e-6); // detector coordinates: y up
    EXPECT_NEAR(body.at("leftShoulder").x, 1.0, 1e-6);
    EXPECT_NEAR(body.at("neck").x, 0.5, 1e-6);
    EXPECT_NEAR(body.at("neck").y, 0.5, 1e-6);
    EXPECT_EQ(body.at("neck").confidence, 0.6f);
    // Keypoints 1..4 and 7.. sit at the region's corner (-100, 0): outside the photo.
    EXPECT_EQ(body.count("leftEye"), 0u);
    EXPECT_EQ(body.count("rightAnkle"), 0u);
}

TEST(PoseEstimation, RegionsFollowTheFaceAndTheKeypoints) {
    const auto region =
        bodyRegionFromFace(detectorRectFromTopLeft(0.45, 0.1, 0.1, 0.05), 1000, 2000);
    EXPECT_NEAR(region.left + region.size / 2, 500, 1e-9);
    EXPECT_LT(region.top, 200);
    EXPECT_GT(region.top + region.size, 200 + 8 * 100);
    std::vector<Keypoint> few(17, Keypoint{10, 10, 0.1f});
    EXPECT_FALSE(regionAroundKeypoints(few).has_value());
    std::vector<Keypoint> many(17, Keypoint{0, 0, 0.9f});
    many[3] = {100, 200, 0.9f};
    const auto tight = regionAroundKeypoints(many);
    ASSERT_TRUE(tight);
    EXPECT_NEAR(tight->left + tight->size / 2, 50, 1e-9);
    EXPECT_NEAR(tight->top + tight->size / 2, 100, 1e-9);
    EXPECT_NEAR(tight->size, 280, 1e-9);
}

// A grey photo with magenta squares (left, top, size in pixels) standing in for faces.
Bitmap photoWithSquares(int width, int height, const std::vector<std::array<int, 3>>& squares) {
    Bitmap photo{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3, 128)};
    for (const auto& [left, top, size] : squares) {
        for (int y = top; y < top + size; ++y) {
            for (int x = left; x < left + size; ++x) {
                auto* p = &photo.rgb[(std::size_t(y) * width + x) * 3];
                p[0] = 255, p[1] = 0, p[2] = 255;
            }
        }
    }
    return photo;
}

// The bounding box of the magenta pixels of a picture, in pixels: x1, y1, x2, y2.
std::optional<std::array<double, 4>> magentaBox(const Bitmap& input) {
    double x1 = 1e9, y1 = 1e9, x2 = -1, y2 = -1;
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            if (input.at(x, y, 0) > 200 && input.at(x, y, 1) < 60 && input.at(x, y, 2) > 200) {
                x1 = std::min<double>(x1, x), y1 = std::min<double>(y1, y);
                x2 = std::max<double>(x2, x + 1), y2 = std::max<double>(y2, y + 1);
            }
        }
    }
    if (x2 < 0) {
        return std::nullopt;
    }
    return std::array<double, 4>{x1, y1, x2, y2};
}

// A face model that sees a magenta square as a face when it is at least `smallest` input
// pixels high, with a fixed score, and counts its calls.
struct SquareFaceModel {
    float score;
    double smallest = 12;
    int calls = 0;
    FaceModelOutput operator()(const Bitmap& input) {
        ++calls;
        const auto found = magentaBox(input);
        if (!found || (*found)[3] - (*found)[1] < smallest) {
            return {{1.f, 0.f}, {0.f, 0.f, 0.f, 0.f}};
        }
        const auto& [x1, y1, x2, y2] = *found;
        return {{1.f - score, score},
                {float(x1 / input.width), float(y1 / input.height), float(x2 / input.width),
                 float(y2 / input.height)}};
    }
};

TEST(FacePipeline, WholePhotoAndTilesWithTheirThresholds) {
    const struct {
        std::array<int, 3> square;
        float score;
        bool found;
        int widerLooks;
    } cases[] = {
        // 300 px: whole in the first look, which is content with 0.75.
        {{1000, 500, 300}, 0.75f, true, 0},
        {{1000, 500, 300}, 0.95f, true, 0},
        // 30 px: only a quarter-size tile shows it large enough, and tiles need 0.8; then
        // the first wider look sees it again.
        {{1500, 1000, 30}, 0.9f, true, 1},
        {{1500, 1000, 30}, 0.75f, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.square[2] << " px at " << c.score);
        SquareFaceModel model{c.score};
        const auto faces = detectFaces(photoWithSquares(2200, 1467, {c.square}), std::ref(model));
        EXPECT_EQ(model.calls, int(detectionTiles(2200, 1467).size()) + c.widerLooks);
        ASSERT_EQ(faces.size(), c.found ? 1u : 0u);
        if (c.found) {
            // Seen by several tiles and levels, reported once, where the square is.
            const Box b = box(faces[0]);
            const double size = c.square[2];
            EXPECT_NEAR(b[0] * 2200, c.square[0], 0.1 * size + 8);
            EXPECT_NEAR(b[1] * 1467, c.square[1], 0.1 * size + 8);
            EXPECT_NEAR(b[3] * 1467, size, 0.2 * size + 8);
        }
    }
    SquareFaceModel model{0.99f};
    EXPECT_TRUE(detectFaces(photoWithSquares(2200, 1467, {}), std::ref(model)).empty());
}

// Like the motorcycle's headlight, which the model took for a face only when it filled
// much of the picture: a square seen only by close looks is dropped, one seen again in a
// wider look stays.
TEST(FacePipeline, DropsWhatOnlyCloseLooksSee) {
    // 55 px in a 1200 x 800 photo: of a look's 240 input rows, 15 in the whole photo's
    // (900 px high), 29 in a half tile, 59 in a quarter tile, 40 and 30 in the wider looks.
    const struct {
        const char* name;
        double smallest;
        bool kept;
    } cases[] = {
        {"seen by the whole-photo look", 12, true},
        {"seen by quarter tiles and the closer wider look", 35, true},
        {"seen only by quarter tiles", 50, false},
    };
    for (const auto& c : cases) {
        SquareFaceModel model{0.99f, c.smallest};
        const auto faces =
            detectFaces(photoWithSquares(1200, 800, {{700, 300, 55}}), std::ref(model));
        EXPECT_EQ(faces.size(), c.kept ? 1u : 0u) << c.name;
    }
}

// A pose model that reports 17 keypoints down the middle of its input, from 10 % to 90 %
// of its height, with the scores of its script, one per call (the last one repeats).
struct ScriptedPoseModel {
    std::vector<float> scores;
    int calls = 0;
    std::vector<float> operator()(const Bitmap&) {
        const float score = scores[std::min<std::size_t>(calls++, scores.size() - 1)];
        std::vector<float> output;
        for (int i = 0; i < 17; ++i) {
            output.insert(output.end(), {0.1f + 0.05f * i, 0.5f, score});
        }
        return output;
    }
};

TEST(PosePipeline, LooksTwiceAndKeepsTheSurerLook) {
    const Bitmap photo = photoWithSquares(1000, 800, {});
    const auto face = detectorRectFromTopLeft(0.45, 0.1, 0.05, 0.06);
    const struct {
        std::vector<float> scores;
        int calls;
        float kept;
    } cases[] = {
        {{0.5f, 0.6f}, 2, 0.6f}, // the tighter second look is surer
        {{0.6f, 0.5f}, 2, 0.6f}, // it is not: the first look stays
        {{0.2f}, 1, 0.2f},       // too few keypoints for a tighter region
    };
    for (const auto& c : cases) {
        ScriptedPoseModel model{c.scores};
        const auto bodies = detectBodies(photo, {face}, {}, std::ref(model));
        EXPECT_EQ(model.calls, c.calls);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(bodies[0].at("nose").confidence, c.kept);
    }
}

TEST(PosePipeline, WholePhotoOnlyWithoutFacesOrPeopleAndOnlyWhenSure) {
    const Bitmap photo = photoWithSquares(1000, 800, {});
    const struct {
        float score;
        std::size_t bodies;
    } cases[] = {{0.5f, 1}, {0.46f, 1}, {0.44f, 0}};
    for (const auto& c : cases) {
        ScriptedPoseModel model{{c.score}};
        EXPECT_EQ(detectBodies(photo, {}, {}, std::ref(model)).size(), c.bodies) << c.score;
    }
    // A person the object detector found is looked at in place of the whole photo, and has
    // a body when the pose model is fairly sure of one.
    ScriptedPoseModel model{{0.3f}};
    const auto bodies = detectBodies(photo, {}, {{0.1, 0.2, 0.2, 0.7}}, std::ref(model));
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NEAR(bodies[0].at("nose").x, 0.2, 0.05);
    ScriptedPoseModel unsure{{0.2f}};
    EXPECT_TRUE(detectBodies(photo, {}, {{0.1, 0.2, 0.2, 0.7}}, std::ref(unsure)).empty());
}

// A grey photo with standing people drawn as bars (left, top, width, height in pixels):
// red and blue full, green growing from 0 at the head to 255 at the feet, so that any part
// of a bar tells where on the body it is.
Bitmap photoWithPeople(int width, int height, const std::vector<std::array<int, 4>>& people) {
    Bitmap photo{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3, 128)};
    for (const auto& [left, top, w, h] : people) {
        for (int y = top; y < top + h; ++y) {
            for (int x = left; x < left + w; ++x) {
                auto* p = &photo.rgb[(std::size_t(y) * width + x) * 3];
                p[0] = 255, p[1] = std::uint8_t(255 * (y - top) / (h - 1)), p[2] = 255;
            }
        }
    }
    return photo;
}

// A pose model that finds its 17 keypoints evenly down the body of the bar it sees, sure of
// those in its input and unsure of the rest, as a real model is of joints out of view.
std::vector<float> barPose(const Bitmap& input) {
    std::vector<float> output;
    for (int i = 0; i < 17; ++i) {
        const double green = 255.0 * (i + 0.5) / 17;
        double sumX = 0, sumY = 0;
        int count = 0;
        for (int y = 0; y < input.height; ++y) {
            for (int x = 0; x < input.width; ++x) {
                if (input.at(x, y, 0) > 200 && input.at(x, y, 2) > 200 &&
                    std::abs(input.at(x, y, 1) - green) < 4) {
                    sumX += x, sumY += y, ++count;
                }
            }
        }
        if (count > 0) {
            output.insert(output.end(), {float(sumY / count / input.height),
                                         float(sumX / count / input.width), 0.9f});
        } else {
            output.insert(output.end(), {0.5f, 0.5f, 0.05f});
        }
    }
    return output;
}

TEST(PosePipeline, PeopleFoundBothWaysHaveOneBody) {
    // Three people 800 px tall; the first two faces were found, the third is turned away.
    const Bitmap photo = photoWithPeople(
        2000, 1000, {{280, 100, 40, 800}, {1080, 100, 40, 800}, {1680, 100, 40, 800}});
    const std::vector<DetectorRect> faces{detectorRectFromTopLeft(0.13, 0.1, 0.04, 0.1),
                                          detectorRectFromTopLeft(0.53, 0.1, 0.04, 0.1)};
    // Person boxes: around the first face, around the third person, and one holding the
    // second person's legs only.
    const std::vector<Box> people{
        {0.13, 0.08, 0.05, 0.84}, {0.83, 0.08, 0.05, 0.84}, {0.53, 0.55, 0.05, 0.37}};
    EXPECT_EQ(peopleWithoutFaces(people, faces).size(), 2u);
    const auto bodies = detectBodies(photo, faces, people, barPose);
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_NEAR(bodies[0].at("nose").x, 0.15, 0.01);
    EXPECT_NEAR(bodies[1].at("nose").x, 0.55, 0.01);
    EXPECT_NEAR(bodies[2].at("nose").x, 0.85, 0.01);
    EXPECT_NEAR(bodies[2].at("nose").y, 1 - 0.125, 0.02);
}

TEST(SamePerson, ComparesTheKeypointsBothAreSureOf) {
    std::vector<Keypoint> a;
    for (int i = 0; i < 17; ++i) {
        a.push_back({100.0, 100.0 + 20 * i, 0.9f});
    }
    auto near = a, far = a, unsure = a;
    for (auto& k : near) {
        k.x += 10; // extent 320 * 1.4: within a tenth
    }
    for (auto& k : far) {
        k.x += 200;
    }
    for (auto& k : unsure) {
        k.score = 0.1f;
    }
    EXPECT_TRUE(samePerson(a, near));
    EXPECT_FALSE(samePerson(a, far));
    EXPECT_FALSE(samePerson(a, unsure));
}

TEST(ObjectAnchors, FollowTheDetectorsLayout) {
    const auto& anchors = objectAnchors();
    ASSERT_EQ(anchors.size(), 1917u);
    // First cell of the 19 x 19 map: scale 0.1 square, then 0.2 at ratios 2 and 1/2.
    EXPECT_NEAR(anchors[0].centreX, 0.5 / 19, 1e-9);
    EXPECT_NEAR(anchors[0].width, 0.1, 1e-9);
    EXPECT_NEAR(anchors[1].width, 0.2 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(anchors[1].height, 0.2 / std::sqrt(2.0), 1e-9);
    // The last anchor: the single cell of the coarsest map, between scale 0.95 and 1.
    EXPECT_NEAR(anchors.back().centreX, 0.5, 1e-9);
    EXPECT_NEAR(anchors.back().width, std::sqrt(0.95), 1e-9);
    // The second map starts after 19 * 19 * 3 anchors, six per cell of 10 x 10.
    EXPECT_NEAR(anchors[1083].centreX, 0.05, 1e-9);
    EXPECT_NEAR(anchors[1083].width, 0.35, 1e-9);
}

TEST(ObjectDecoding, OffsetsMoveAnchorsAndEveryClassAboveTheThresholdCounts) {
    const std::vector<std::string> labels{"???", "Person", "Footwear"};
    const std::vector<Anchor> anchors{{0.5, 0.5, 0.2, 0.4}, {0.2, 0.2, 0.1, 0.1}};
    const float logit = std::log(0.6f / 0.4f); // confidence 0.6
    const ObjectModelOutput output{
        // Moved right by half the anchor width, twice as tall (log 2 * 5); unchanged.
        {0.f, 5.f, float(std::log(2.0) * 5), 0.f, 0.f, 0.f, 0.f, 0.f},
        // Background sure, Person 0.6, Footwear 0.6; all below.
        {9.f, logit, logit, 9.f, -3.f, -3.f}};
    const auto objects = decodeObjects(output, labels, anchors, 0.5f);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].label, "Person");
    EXPECT_EQ(objects[1].label, "Footwear");
    EXPECT_NEAR(objects[0].confidence, 0.6f, 1e-5);
    EXPECT_NEAR(objects[0].box[0], 0.5, 1e-6);
    EXPECT_NEAR(objects[0].box[1], 0.1, 1e-6);
    EXPECT_NEAR(objects[0].box[2], 0.2, 1e-6);
    EXPECT_NEAR(objects[0].box[3], 0.8, 1e-6);
    EXPECT_TRUE(decodeObjects(output, labels, anchors, 0.7f).empty());
}

TEST(ObjectDecoding, SuppressionKeepsOtherClassesAndSeparateObjects) {
    const auto kept = suppressObjectOverlaps({{"Person", 0.5f, {0, 0, 0.5, 1}},
                                              {"Person", 0.6f, {0.02, 0, 0.5, 1}},
                                              {"Footwear", 0.4f, {0.02, 0, 0.5, 1}},
                                              {"Person", 0.45f, {0.6, 0, 0.3, 1}}},
                                             0.4);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].confidence, 0.6f);
    EXPECT_EQ(kept[1].confidence, 0.45f);
    EXPECT_EQ(kept[2].label, "Footwear");
    // The upper half of a person, found by a tile that cut the rest: part of the person.
    EXPECT_EQ(suppressObjectOverlaps(
                  {{"Person", 0.5f, {0, 0, 0.5, 1}}, {"Person", 0.6f, {0.1, 0, 0.3, 0.5}}}, 0.4)
                  .size(),
              1u);
    // People for pose: Person boxes at or above the confidence asked for.
    const auto people = boxesOf(kept, "Person", 0.5f);
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0][0], 0.02);
}

// An object model that sees a magenta square as a Person when it covers at least 5 % of
// its input's height, with the box where the square is.
ObjectModelOutput squarePeople(const Bitmap& input) {
    const auto& anchors = objectAnchors();
    ObjectModelOutput output{std::vector<float>(anchors.size() * 4, 0.f),
                             std::vector<float>(anchors.size() * 2, -9.f)};
    const auto found = magentaBox(input);
    if (found && (*found)[3] - (*found)[1] >= 0.05 * input.height) {
        // The last anchor is the whole input: offsets that turn it into the square.
        const auto& [x1, y1, x2, y2] = *found;
        const auto& a = anchors.back();
        const double cx = (x1 + x2) / 2 / input.width, cy = (y1 + y2) / 2 / input.height;
        const double w = (x2 - x1) / input.width, h = (y2 - y1) / input.height;
        float* offsets = &output.boxes[(anchors.size() - 1) * 4];
        offsets[0] = float((cy - a.centreY) / a.height * 10);
        offsets[1] = float((cx - a.centreX) / a.width * 10);
        offsets[2] = float(std::log(h / a.height) * 5);
        offsets[3] = float(std::log(w / a.width) * 5);
        output.logits[(anchors.size() - 1) * 2 + 1] = 1.f;
    }
    return output;
}

TEST(ObjectDetection, FindsSmallPeopleInTilesOnceInPhotoCoordinates) {
    const std::vector<std::string> labels{"???", "Person"};
    const struct {
        std::array<int, 3> square;
    } cases[] = {
        {{900, 500, 400}}, // large: the whole photo shows it; tiles cut it
        {{300, 300, 50}},  // small: under 5 % of the whole photo, seen by a tile
    };
    for (const auto& c : cases) {
        const auto objects =
            detectObjects(photoWithSquares(2200, 1467, {c.square}), squarePeople, labels);
        ASSERT_EQ(objects.size(), 1u) << c.square[2];
        EXPECT_EQ(objects[0].label, "Person");
        EXPECT_NEAR(objects[0].box[0] * 2200, c.square[0], 4);
        EXPECT_NEAR(objects[0].box[1] * 1467, c.square[1], 4);
        EXPECT_NEAR(objects[0].box[2] * 2200, c.square[2], 6);
    }
    EXPECT_TRUE(detectObjects(photoWithSquares(2200, 1467, {}), squarePeople, labels).empty());
}

} // namespace
} // namespace modaro::vision
