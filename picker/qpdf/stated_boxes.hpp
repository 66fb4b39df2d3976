#pragma once

#include "picker/page_box.hpp"

#include <optional>
#include <string>

namespace modaro::picker {

// The first page's media and crop boxes as the file states them, inherited from the page
// tree where the page has none. poppler only gives boxes it has already repaired. Nothing
// when the file cannot be read as a PDF with at least one page.
std::optional<StatedPageBoxes> firstPageStatedBoxes(const std::string& pdfPath);

} // namespace modaro::picker
