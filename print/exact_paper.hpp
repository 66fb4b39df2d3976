#pragma once

#include "print/geometry.hpp"

namespace modaro::print {

// Whether the paper confirmed in the dialog (orientation applied, in points) at the
// confirmed scale (1 = 100 %) is the size a page printed at actual size needs: the paper as
// the scale makes it must be within kPaperTolerance of it in width and in height, as the
// printer's paper chosen for the page before the dialog is.
bool acceptsExactPaper(Size confirmedPaper, double scale, Size actualSize);

} // namespace modaro::print
