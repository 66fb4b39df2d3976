#include "vision/bitmap.hpp"
#include "vision/face_alignment.hpp"
#include "vision/face_detection.hpp"
#include "vision/pose_estimation.hpp"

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

} // namespace
} // namespace modaro::vision
