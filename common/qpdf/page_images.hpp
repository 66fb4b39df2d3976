#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modaro {

// For each page of a PDF, in order, the pixel count (width x height as stated) of the
// largest image the page can draw: images among its resources, those of the forms,
// patterns and Type 3 fonts they use, and those of its annotations' appearances, soft masks
// included. Nothing when the file cannot be read as a PDF.
std::optional<std::vector<std::int64_t>> largestPageImagePixels(const std::string& pdfPath);

} // namespace modaro
