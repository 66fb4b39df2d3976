/*
 * Finds card-like quadrilaterals in a photo and hands them to chooseRectangles. The photo is
 * shrunk so its longer side is at most 1100 pixels, blurred, and traced in eight pictures: dilated
 * edges of the grey picture and of each colour channel, and the grey picture cut at four levels.
 * Each convex four-corner outline that is large enough is collected. The undilated grey edges go
 * along as the edge mask.
 */
#include "vision/opencv/rectangles.hpp"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace modaro::vision {

namespace {

// Outlines are traced at this size at most (longer side): cards of the limits' smallest
// size are still 27 pixels across, and tracing stays quick.
constexpr int workingSide = 1100;
// Grey levels at which the picture is also cut in two, for cards whose edges are soft.
constexpr int thresholdLevels = 5;

void addOutlines(const cv::Mat& binary, double minimumArea, std::vector<Quad>& quads) {
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Point> polygon;
    for (const auto& contour : contours) {
        // Outlines below the minimum area are skipped before the costlier polygon fit.
        if (std::abs(cv::contourArea(contour)) < minimumArea) {
            continue;
        }
        // Simplifying to within 2% of the perimeter lets slightly bent card edges still give four
        // corners.
        cv::approxPolyDP(contour, polygon, 0.02 * cv::arcLength(contour, true), true);
        if (polygon.size() == 4 && cv::isContourConvex(polygon)) {
            Quad quad;
            for (int i = 0; i < 4; ++i) {
                quad[i] = {static_cast<double>(polygon[i].x), static_cast<double>(polygon[i].y)};
            }
            quads.push_back(quad);
        }
    }
}

cv::Mat cannyClosed(const cv::Mat& channel) {
    cv::Mat edges;
    cv::Canny(channel, edges, 30, 100);
    // Close one-pixel gaps so that outlines become closed contours.
    cv::dilate(edges, edges, cv::Mat());
    return edges;
}

} // namespace

std::vector<DetectorRect> detectRectangles(const Bitmap& photo, const RectangleLimits& limits) {
    if (photo.width <= 0 || photo.height <= 0) {
        return {};
    }
    const cv::Mat rgb(photo.height, photo.width, CV_8UC3,
                      const_cast<std::uint8_t*>(photo.rgb.data()));
    cv::Mat work;
    // A 4000 x 3000 photo gets a scale of 0.275 and is traced at 1100 x 825; smaller photos keep
    // their size.
    const double scale =
        std::min(1.0, static_cast<double>(workingSide) / std::max(photo.width, photo.height));
    if (scale < 1) {
        cv::resize(rgb, work, cv::Size(), scale, scale, cv::INTER_AREA);
    } else {
        work = rgb;
    }
    cv::GaussianBlur(work, work, cv::Size(5, 5), 0);
    cv::Mat grey;
    cv::cvtColor(work, grey, cv::COLOR_RGB2GRAY);

    // minimumSize is taken as a share of the shorter working side: 0.05 of 825 rows is 41.25
    // pixels, an area of about 1702.
    const double smallestSide = limits.minimumSize * std::min(work.cols, work.rows);
    const double minimumArea = smallestSide * smallestSide;
    std::vector<Quad> quads;
    cv::Mat support;
    cv::Canny(grey, support, 30, 100);
    addOutlines(cannyClosed(grey), minimumArea, quads);
    std::vector<cv::Mat> channels;
    cv::split(work, channels);
    for (const auto& channel : channels) {
        addOutlines(cannyClosed(channel), minimumArea, quads);
    }
    cv::Mat binary;
    for (int level = 1; level < thresholdLevels; ++level) {
        // Levels 1 to 4 cut at 51, 102, 153 and 204.
        cv::threshold(grey, binary, level * 255.0 / thresholdLevels, 255, cv::THRESH_BINARY);
        addOutlines(binary, minimumArea, quads);
    }

    EdgeMask edges{support.cols, support.rows, {}};
    edges.values.assign(support.begin<std::uint8_t>(), support.end<std::uint8_t>());
    return chooseRectangles(quads, edges, limits);
}

} // namespace modaro::vision
