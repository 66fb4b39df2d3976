/*
 * Computes a 64 x 64 spectral residual saliency map with OpenCV's Fourier transforms. The grey
 * photo is squeezed to the square whatever its shape and then transformed. A local average is
 * removed from its log amplitude, and the remainder is transformed back with the original phase.
 */
#include "vision/opencv/saliency_map.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace modaro::vision {

namespace {

// The size at which the method works best: large structures stand out, texture does not.
constexpr int mapSide = 64;

} // namespace

SaliencyMap spectralResidual(const Bitmap& photo) {
    // An empty photo gives a default map.
    if (photo.width <= 0 || photo.height <= 0) {
        return {};
    }
    const cv::Mat rgb(photo.height, photo.width, CV_8UC3,
                      const_cast<std::uint8_t*>(photo.rgb.data()));
    cv::Mat grey, small;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::resize(grey, small, cv::Size(mapSide, mapSide), 0, 0, cv::INTER_AREA);
    small.convertTo(small, CV_32F, 1.0 / 255);

    cv::Mat planes[] = {small, cv::Mat::zeros(small.size(), CV_32F)};
    cv::Mat spectrum;
    cv::merge(planes, 2, spectrum);
    cv::dft(spectrum, spectrum);
    cv::split(spectrum, planes);
    cv::Mat magnitude, angle;
    cv::cartToPolar(planes[0], planes[1], magnitude, angle);
    cv::Mat logMagnitude, trend;
    // The small offset keeps the logarithm finite where the magnitude is zero.
    cv::log(magnitude + 1e-6f, logMagnitude);
    cv::blur(logMagnitude, trend, cv::Size(3, 3));
    cv::Mat residual;
    cv::exp(logMagnitude - trend, residual);
    cv::polarToCart(residual, angle, planes[0], planes[1]);
    cv::merge(planes, 2, spectrum);
    cv::idft(spectrum, spectrum, cv::DFT_SCALE);
    cv::split(spectrum, planes);
    cv::Mat saliency;
    cv::magnitude(planes[0], planes[1], saliency);
    // The squared magnitude is smoothed and then min-max scaled, which puts the saliency in 0..1.
    cv::multiply(saliency, saliency, saliency);
    cv::GaussianBlur(saliency, saliency, cv::Size(11, 11), 2.5);
    cv::normalize(saliency, saliency, 0, 1, cv::NORM_MINMAX);

    SaliencyMap map{mapSide, mapSide, {}};
    map.values.assign(saliency.begin<float>(), saliency.end<float>());
    return map;
}

} // namespace modaro::vision
