/*
 * Divides the confirmed paper by the effective scale and compares it with the actual size using
 * the shared tolerance.
 */
#include "print/exact_paper.hpp"

#include "print/page_layout.hpp"
#include "print/paper_sizes.hpp"

namespace modaro::print {

bool acceptsExactPaper(Size confirmedPaper, double scale, Size actualSize) {
    const double s = effectiveScale(scale);
    return sameSizeWithinTolerance({confirmedPaper.width / s, confirmedPaper.height / s},
                                   actualSize);
}

} // namespace modaro::print
