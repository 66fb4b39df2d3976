/*
 * Turns the card-regions argument into text lines read from the photo. parseCardRegions checks the
 * raw text as UTF-8, then as JSON shaped as 1 to 4 arrays of numbers. cardRegionCrop turns each
 * region into a pixel crop, or skips it. readCrops runs the recognizer on each crop and maps the
 * lines back into photo coordinates. archiveCardText chains the last two in region order, and a
 * skipped or failed region never stops the rest.
 */
#include "vision/archive_card_text.hpp"

#include "vision/photo_vision_error.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace modaro::vision {

namespace {

// parseCardRegions rejects an array with more entries than this.
constexpr std::size_t maximumRegions = 4;
// The minimum side, in pixels, measured after the region is clipped and rounded outward.
constexpr int minimumCropSide = 16;

// A strict UTF-8 check that rejects stray continuation bytes, truncated sequences, overlong forms,
// surrogates and code points above 0x10FFFF. For example, E2 82 AC decodes to 0x20AC and passes,
// while E0 80 80 decodes to 0, below 0x800, and is rejected as overlong.
bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // A multi-byte lead too close to the end of the text is a truncated sequence.
        if (i + length > text.size()) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code point each length may carry; anything below it is overlong.
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Products such as 0.8 * 2800 come out a hair above the whole number they stand for;
// without this the crop would grow by a pixel.
double snapped(double value) {
    // For example, 2240.0000000001 becomes 2240, so the ceil below does not round up to 2241.
    const double nearest = std::round(value);
    return std::abs(value - nearest) < 1e-6 ? nearest : value;
}

} // namespace

// The UTF-8 check runs before parsing, so bad bytes yield invalidCardRegions rather than the
// parser's message. Inner arrays may have any length here, including zero; cardRegionCrop checks
// their size.
std::variant<CardRegions, std::string> parseCardRegions(const std::string& text) {
    if (!isUtf8(text)) {
        return invalidCardRegions;
    }
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return std::string(error.what());
    }
    if (!parsed.is_array() || parsed.empty() || parsed.size() > maximumRegions) {
        return invalidCardRegions;
    }
    CardRegions regions;
    for (const auto& region : parsed) {
        if (!region.is_array()) {
            return invalidCardRegions;
        }
        std::vector<double> values;
        for (const auto& value : region) {
            if (!value.is_number()) {
                return invalidCardRegions;
            }
            // Integers are accepted as well and converted to double.
            values.push_back(value.get<double>());
        }
        regions.push_back(std::move(values));
    }
    return regions;
}

std::optional<CardCrop> cardRegionCrop(const std::vector<double>& region, int width, int height) {
    if (region.size() != 4 ||
        !std::all_of(region.begin(), region.end(), [](double v) { return v >= 0 && v <= 1; })) {
        return std::nullopt;
    }
    const double x = region[0], y = region[1];
    // Width and height are clipped so the region ends inside the photo: x 0.7 with w 0.5 keeps w
    // 0.3.
    const double w = std::min(region[2], 1 - x), h = std::min(region[3], 1 - y);
    // Left and top round down and right and bottom round up, so every pixel the region touches is
    // covered. In a 1000-pixel width, x 0.1234 to 0.5678 covers pixels 123 up to 568.
    const int left = std::max(0, static_cast<int>(std::floor(snapped(x * width))));
    const int top = std::max(0, static_cast<int>(std::floor(snapped(y * height))));
    const int right = std::min(width, static_cast<int>(std::ceil(snapped((x + w) * width))));
    const int bottom = std::min(height, static_cast<int>(std::ceil(snapped((y + h) * height))));
    if (right - left < minimumCropSide || bottom - top < minimumCropSide) {
        return std::nullopt;
    }
    // The clipped region is kept in normalized form so localize can map crop-relative lines into
    // the photo.
    return CardCrop{{left, top, right - left, bottom - top}, {x, y, w, h}};
}

std::vector<TextLine> readCrops(const std::vector<std::optional<CardCrop>>& crops,
                                const Bitmap& photo, const RecognizeCrop& recognizeCrop) {
    std::vector<TextLine> result;
    for (const auto& cardCrop : crops) {
        if (!cardCrop) {
            continue;
        }
        std::vector<TextLine> lines;
        try {
            // Only std::exception is caught, so another thrown type still ends the whole read.
            lines = recognizeCrop(crop(photo, cardCrop->pixels));
        } catch (const std::exception&) {
            continue; // one unreadable region does not cost the others
        }
        for (auto& line : localize(std::move(lines), cardCrop->region)) {
            result.push_back(std::move(line));
        }
    }
    return result;
}

std::vector<TextLine>
archiveCardText(const CardRegions& regions, const Bitmap& photo,
                const std::function<std::vector<TextLine>(const Bitmap&)>& recognizeCrop) {
    std::vector<std::optional<CardCrop>> crops;
    for (const auto& region : regions) {
        crops.push_back(cardRegionCrop(region, photo.width, photo.height));
    }
    return readCrops(crops, photo, recognizeCrop);
}

} // namespace modaro::vision
