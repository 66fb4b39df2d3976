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

} // namespace modaro::print
