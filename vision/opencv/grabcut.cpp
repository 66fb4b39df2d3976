/*
 * Runs OpenCV's GrabCut from a trimap and returns the refined labels. The trimap becomes OpenCV's
 * four mask values. The picture becomes BGR, or, when greyscale, the grey-level, local-mean and
 * local-contrast channels of greyAndTexture. GrabCut rewrites the mask in place, and the result is
 * translated back into trimap labels.
 */
#include "vision/opencv/grabcut.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace modaro::vision {

namespace {

// A value outside the four enumerators falls through to probable background.
std::uint8_t toOpenCv(TrimapLabel label) {
    switch (label) {
    case TrimapLabel::background:
        return cv::GC_BGD;
    case TrimapLabel::subject:
        return cv::GC_FGD;
    case TrimapLabel::probableBackground:
        return cv::GC_PR_BGD;
    case TrimapLabel::probableSubject:
        return cv::GC_PR_FGD;
    }
    return cv::GC_PR_BGD;
}

// Mask values other than the three named ones are read as probable background.
TrimapLabel fromOpenCv(std::uint8_t value) {
    switch (value) {
    case cv::GC_BGD:
        return TrimapLabel::background;
    case cv::GC_FGD:
        return TrimapLabel::subject;
    case cv::GC_PR_FGD:
        return TrimapLabel::probableSubject;
    default:
        return TrimapLabel::probableBackground;
    }
}

// A greyscale picture's three channels for GrabCut: grey level, local mean, local contrast.
cv::Mat greyAndTexture(const cv::Mat& bgr) {
    cv::Mat grey, level, mean, meanOfSquares;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(level, CV_32F);
    const cv::Size window(textureWindow, textureWindow);
    cv::blur(level, mean, window);
    cv::blur(level.mul(level), meanOfSquares, window);
    cv::Mat deviation;
    // The standard deviation is the square root of the mean of squares minus the squared mean,
    // clipped at zero where rounding makes that difference slightly negative.
    cv::sqrt(cv::max(meanOfSquares - mean.mul(mean), 0), deviation);
    cv::Mat mean8, deviation8, features;
    mean.convertTo(mean8, CV_8U);
    // Conversion to 8 bits saturates: a deviation of 20 becomes 80, and any deviation above 63.75
    // reads 255.
    deviation.convertTo(deviation8, CV_8U, textureContrastGain);
    cv::merge(std::vector<cv::Mat>{grey, mean8, deviation8}, features);
    return features;
}

} // namespace

std::optional<Trimap> grabCut(const Bitmap& picture, const Trimap& trimap, int rounds) {
    if (picture.width != trimap.width || picture.height != trimap.height || picture.width <= 0 ||
        picture.height <= 0) {
        return std::nullopt;
    }
    // Wraps the picture's bytes without copying them; cvtColor writes into a new matrix, so the
    // picture is not changed.
    const cv::Mat rgb(picture.height, picture.width, CV_8UC3,
                      const_cast<std::uint8_t*>(picture.rgb.data()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    if (isGreyscale(picture)) {
        bgr = greyAndTexture(bgr);
    }
    cv::Mat mask(picture.height, picture.width, CV_8UC1);
    for (int y = 0; y < picture.height; ++y) {
        auto* row = mask.ptr<std::uint8_t>(y);
        for (int x = 0; x < picture.width; ++x) {
            row[x] = toOpenCv(trimap.at(x, y));
        }
    }
    cv::Mat backgroundModel, subjectModel;
    try {
        // The rectangle is empty and is not used, because GC_INIT_WITH_MASK seeds the colour
        // models from the mask.
        cv::grabCut(bgr, mask, cv::Rect(), backgroundModel, subjectModel, rounds,
                    cv::GC_INIT_WITH_MASK);
    } catch (const cv::Exception&) {
        // Too few samples of one side to learn its colours from.
        return std::nullopt;
    }
    Trimap decided(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = mask.ptr<std::uint8_t>(y);
        for (int x = 0; x < picture.width; ++x) {
            decided.at(x, y) = fromOpenCv(row[x]);
        }
    }
    return decided;
}

} // namespace modaro::vision
