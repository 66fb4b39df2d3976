#pragma once

#include "print/geometry.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace modaro::print {

// The paper name that asks for PDF pages at their own size; it has no table entry.
inline constexpr std::string_view kExactPdfPaper = "ExactPDF";

struct NamedPaper {
    std::string_view name;
    Size size; // portrait: width <= height
};

// The papers the command line may name, in points, width before height.
const std::vector<NamedPaper>& paperSizes();

// The size of a paper of the table, compared exactly (case matters).
std::optional<Size> paperSize(std::string_view name);

// How far a paper may be from a size and still count as that size, in points, in width and
// in height (strictly less). One tolerance serves choosing the printer's paper before the
// dialog and checking the confirmed paper of an actual-size job, so a paper chosen for a
// page is never refused for it afterwards.
inline constexpr double kPaperTolerance = 2;

// Whether a paper has a size within kPaperTolerance (widths with widths, heights with
// heights).
bool sameSizeWithinTolerance(Size paper, Size size);

} // namespace modaro::print
