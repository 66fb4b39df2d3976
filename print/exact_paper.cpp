#include "print/exact_paper.hpp"

#include "print/page_layout.hpp"

#include <cmath>

namespace modaro::print {

bool acceptsExactPaper(Size confirmedPaper, double scale, Size actualSize) {
    const double s = effectiveScale(scale);
    return std::abs(confirmedPaper.width / s - actualSize.width) <= 1 &&
           std::abs(confirmedPaper.height / s - actualSize.height) <= 1;
}

} // namespace modaro::print
