#pragma once

#include "vision/bitmap.hpp"
#include "vision/geometry.hpp"
#include "vision/matte.hpp"
#include "vision/object_detection.hpp"
#include "vision/saliency.hpp"
#include "vision/trimap.hpp"

#include <optional>
#include <vector>

namespace modaro::vision {

// The subject of a photo without a plain backdrop (an object on a table, an animal in the
// grass) is found by colour: the border of the photo is surely background, the box where
// the subject probably is (the detector's objects, else the middle of the photo) probably
// subject, the rest probably background, and the colour segmentation decides.

// Surfaces the detector names are where a subject stands, not the subject.
bool isSurface(const std::string& label);

// The box around every object the detector found (not people, not surfaces) at
// objectSeedConfidence or more; nothing when there is none.
inline constexpr float objectSeedConfidence = 0.3f;
std::optional<Box> subjectSeedBox(const std::vector<DetectedObject>& objects);

// The trimap of a w x h picture for the subject in `seed` (normalised box; nothing: the
// middle of the photo within middleInset of each side): a band of borderBand of the
// shorter side along the edges is background, the seed probable subject, the rest probable
// background. A seed box is grown by seedMargin of its size on each side, because the
// detector's boxes are often tight.
inline constexpr double borderBand = 0.005;
inline constexpr double middleInset = 0.06;
inline constexpr double seedMargin = 0.1;
Trimap subjectTrimap(int w, int h, const std::optional<Box>& seed);

// Whether the salient-object matte (a model's: how surely each pixel belongs to the thing
// the photo is of) marks a subject: at least minimumSubjectShare of the picture.
bool holdsASubject(const Matte& salient);

// Whether an answer keeps the background and drops the subject: it keeps a larger share of
// what the salient matte calls background than of what it calls subject. Such an answer
// is no cut-out of the subject, however large it is.
bool keepsTheBackground(const Matte& answer, const Matte& salient);

// A subject that fills the frame (a cat's face, a box photographed from close by) is cut
// by the photo's edge, and the salient model, which learnt that subjects stand inside the
// picture, drops what lies along that edge. Such a photo is seen once more framed by a
// neutral grey border of framePadding of its size on each side, where the subject ends
// before the frame does; the photo's part of that view is its matte.
//
// Whether the matte marks at least frameContact of a side's band (frameBand pixels of the
// model's square) as subject: the subject runs into the frame there.
inline constexpr int frameBand = 4;
inline constexpr double frameContact = 0.25;
bool touchesTheFrame(const Matte& salient);
// Whether it does so on all four sides: the model took the picture itself, framed in grey,
// for the subject, so that view says nothing about where the subject ends.
bool fillsTheFrame(const Matte& salient);
inline constexpr double framePadding = 0.1;
inline constexpr std::uint8_t frameGrey = 128;
// The photo framed in grey and squeezed into a side x side square.
Bitmap framedInGrey(const Bitmap& photo, int side);
// The photo's part of the framed view's matte, side x side (the framed view's size).
Matte unframedMatte(const Matte& framed);

// A small subject is seen by the model at a few dozen of its pixels: thin parts (a rocket's
// nose, its fins) come out soft or lost. When the box around the salient matte's subject,
// grown by zoomMargin of its size on each side, covers at most zoomedShare of the photo, the
// model looks again at that box alone (`closerLook`, normalised, or nothing), and the matte
// takes that closer view there at its finer resolution (`withCloserLook`: the whole photo's
// matte stretched so that the box holds the closer view's pixels, at most
// maxWidth x maxHeight, the closer view in the box).
inline constexpr double zoomMargin = 0.15;
inline constexpr double zoomedShare = 0.5;
std::optional<Box> closerLook(const Matte& salient);
Matte withCloserLook(const Matte& whole, const Matte& closer, const Box& box, int maxWidth,
                     int maxHeight);

// Where the detector is sure of an object (not a person, not a surface; sureObjectConfidence
// or more), the salient model's weak evidence inside its box is the subject too: the model
// often marks a paler part of an animal (a kitten's body lying on a light floor) at a
// fifth to a half. Inside such a box, values from sureObjectEvidence up count as subject:
// sureObjectEvidence maps to one half and the range above it to one half .. 1, the range
// between sureBackground and it to sureBackground .. one half, so that sure background
// stays sure and the refinement still places the edge by colour. The box is not grown: a
// margin takes in what lies around the object (a car seat, a floor).
inline constexpr float sureObjectEvidence = 0.2f;
Matte withSureObjects(const Matte& salient, const std::vector<DetectedObject>& objects);

// The segmentation's answer as a matte: the regions (4-connected) of subject labels at least
// keptRegionShare the size of the largest, so specks of the background's colour that the
// segmentation let in are dropped while a second object of the photo is kept.
inline constexpr double keptRegionShare = 0.2;
Matte subjectRegions(const Trimap& decided);

// Whether a coarse matte is a subject at all: at least `minimumShare` of the picture is
// subject (minimumSubjectShare for an object; a person far off may be smaller), and it is
// not specks: most of it (largestRegionShare) is one region, or lies in regions of at
// least speckShare of the picture each, as several things on a table do.
inline constexpr double minimumSubjectShare = 0.01;
inline constexpr double largestRegionShare = 0.5;
inline constexpr double speckShare = 0.002;
bool separableSubject(const Matte& matte, double minimumShare);

// A two-valued matte (a segmentation's answer) with an unsure band of `radius` pixels
// along its outline, so that the refinement places the edge by the photo's colours and
// the cut-out's edge is a soft matte, not a step.
inline constexpr int segmentedEdgeRadius = 1;
Matte softenedOutline(const Matte& matte, int radius);

} // namespace modaro::vision
