#pragma once

#include "vision/bitmap.hpp"
#include "vision/geometry.hpp"
#include "vision/text_recognition.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace modaro::vision {

// The card regions named on the command line: each an array of numbers, not yet checked
// one by one.
using CardRegions = std::vector<std::vector<double>>;

// Reads the regions argument: "名卡范围无效" for text that is not UTF-8, for JSON that is
// not an array of 1 to 4 arrays of numbers; the JSON parser's description for text that is
// not JSON at all.
std::variant<CardRegions, std::string> parseCardRegions(const std::string& text);

// Where one region is read: the whole pixels of the photo that cover it and the region
// clipped to the photo, which the lines found there are mapped into.
struct CardCrop {
    PixelRect pixels;
    Box region{};
};

// The crop of one region in a width x height photo, or nothing when the region is skipped:
// not four values each from 0 to 1, or less than 16 x 16 pixels once clipped.
std::optional<CardCrop> cardRegionCrop(const std::vector<double>& region, int width, int height);

using RecognizeCrop = std::function<std::vector<TextLine>(const Bitmap&)>;

// Reads each crop of the photo in order and maps its lines into the photo. A region
// without a crop, or whose reading fails, is skipped.
std::vector<TextLine> readCrops(const std::vector<std::optional<CardCrop>>& crops,
                                const Bitmap& photo, const RecognizeCrop& recognizeCrop);

// Reads each usable region of the photo in order and maps its lines into the photo. A
// region whose reading fails is skipped.
std::vector<TextLine>
archiveCardText(const CardRegions& regions, const Bitmap& photo,
                const std::function<std::vector<TextLine>(const Bitmap&)>& recognizeCrop);

} // namespace modaro::vision
