/*
 * Holds the table of papers the command line may name, converted from millimetres to points, and
 * looks sizes up in it by exact name. The table is built once, on the first call, and is returned
 * by reference. sameSizeWithinTolerance compares two sizes side by side.
 */
#include "print/paper_sizes.hpp"

#include <cmath>

namespace modaro::print {
namespace {

constexpr double points(double millimetres) {
    // For example, 210 mm is 210 x 72 / 25.4, about 595.28 points.
    return millimetres * 72.0 / 25.4;
}

} // namespace

const std::vector<NamedPaper>& paperSizes() {
    static const std::vector<NamedPaper> table = {
        {"100x148", {points(100), points(148)}}, {"A6", {points(105), points(148)}},
        {"A5", {points(148), points(210)}},      {"A4", {points(210), points(297)}},
        {"A3", {points(297), points(420)}},
    };
    return table;
}

std::optional<Size> paperSize(std::string_view name) {
    for (const auto& paper : paperSizes()) {
        if (paper.name == name) {
            return paper.size;
        }
    }
    return std::nullopt;
}

bool sameSizeWithinTolerance(Size paper, Size size) {
    return std::abs(paper.width - size.width) < kPaperTolerance &&
           std::abs(paper.height - size.height) < kPaperTolerance;
}

} // namespace modaro::print
