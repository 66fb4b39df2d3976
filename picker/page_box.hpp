#pragma once

#include <optional>
#include <vector>

namespace modaro::picker {

// One entry of a page box array as the PDF states it: a number, or nothing when the entry
// is of another kind (a name, a string, a number no reader can hold).
using BoxEntry = std::optional<double>;

// A page's boxes as written in the file (after inheritance from the page tree); nothing
// for a box the page does not state.
struct StatedPageBoxes {
    std::optional<std::vector<BoxEntry>> mediaBox;
    std::optional<std::vector<BoxEntry>> cropBox;
};

// A box is sound when it is four finite numbers spanning a positive area (its corners in
// either order).
bool isSoundBox(const std::vector<BoxEntry>& entries);

// A page can be drawn at its own size when it states a sound media box and its crop box,
// if stated, is sound too. PDF readers replace an unsound box with US Letter, which would
// give a picture of the wrong shape instead of a refusal.
bool hasSoundBoxes(const StatedPageBoxes& boxes);

} // namespace modaro::picker
