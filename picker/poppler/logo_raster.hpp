#pragma once

#include <string>

namespace modaro::picker {

// Renders page 1 of the PDF with its longer side 3200 px onto a transparent background
// and writes it as a PNG, whole or not at all. False on any failure.
bool rasterizeLogoPDF(const std::string& pdfPath, const std::string& pngPath);

} // namespace modaro::picker
