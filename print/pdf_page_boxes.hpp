#pragma once

#include "print/geometry.hpp"

namespace modaro::print {

// The boxes of one PDF page in the page's own space (y up) and its /Rotate value in
// degrees (a multiple of 90, possibly negative).
struct PdfPageBoxes {
    Rect mediaBox;
    Rect cropBox;
    int rotation = 0;
};

// The rotation turned into 0, 90, 180 or 270 (clockwise, as the page is shown).
int normalizedRotation(int rotation);

// Whether the page is shown sideways: its rotation, as an absolute value, modulo 180 is 90.
bool isQuarterTurned(int rotation);

// A box's size as the page is shown (width and height swapped for a quarter turn).
Size shownSize(const Rect& box, int rotation);

// Landscape as the paper set-up sees it: with a quarter turn when the media box is taller
// than wide, otherwise when it is wider than tall.
bool isLandscape(const PdfPageBoxes& page);

// The crop box (limited to the media box) as shown, placed inside the media box as shown:
// its offset from the shown media box's top left corner, y growing downwards, and its size.
Rect shownCropInMedia(const PdfPageBoxes& page);

} // namespace modaro::print
