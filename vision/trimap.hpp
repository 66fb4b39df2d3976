#pragma once

#include "vision/bitmap.hpp"
#include "vision/matte.hpp"
#include "vision/pose_estimation.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace modaro::vision {

// A person matte is sure of the middle of a body and unsure near its outline: it loses
// outstretched limbs and lets in background of the body's colour. A colour segmentation
// told what is surely subject, surely background and what may be either re-draws the
// outline from the colours of the person and the background around them.

// What the segmentation is told of each pixel, and what it answers (any of the four).
enum class TrimapLabel : std::uint8_t {
    background,
    subject,
    probableBackground,
    probableSubject,
};

struct Trimap {
    int width = 0;
    int height = 0;
    std::vector<TrimapLabel> labels;

    Trimap() = default;
    Trimap(int w, int h, TrimapLabel fill = TrimapLabel::background)
        : width(w), height(h), labels(static_cast<std::size_t>(w) * h, fill) {}
    TrimapLabel at(int x, int y) const { return labels[static_cast<std::size_t>(y) * width + x]; }
    TrimapLabel& at(int x, int y) { return labels[static_cast<std::size_t>(y) * width + x]; }
};

// A matte model: a square picture (its own size) in, one value from 0 to 1 per input pixel
// out (rows top to bottom).
using PersonMatteCall = std::function<std::vector<float>(const Bitmap& input)>;

// The colour segmentation: a picture and its trimap (same size) in, each pixel's decision
// out; nothing when it cannot decide (no sure subject or no sure background to learn from).
using ColourSegmentation =
    std::function<std::optional<Trimap>(const Bitmap& picture, const Trimap& trimap)>;

// A limb the pose model found: the segment between two joints (pixels).
struct Limb {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Limb&) const = default;
};
// The segments of the body (arms, legs, shoulders, hips and the trunk's sides) whose two
// joints both score at least `minimumScore`: where the person surely is (at limbScore),
// even where the person matte lost an outstretched arm or leg.
inline constexpr float limbScore = 0.3f;
// A forearm's segment goes on past the wrist, and a shin's past the ankle, by this share of
// its length: the hand and the foot.
inline constexpr double extremityShare = 0.25;
std::vector<Limb> limbsOf(const std::vector<Keypoint>& keypoints, float minimumScore = limbScore);

// What the pose says of the person. The limbs are sure subject. The skeleton (the limbs,
// every segment found at least at skeletonScore, the trunk's diagonals and the head's
// points) is where the body loosely is: the segmentation looks around it, and a body
// reaches no farther than bodyReach shoulder widths from it. Beyond that reach what the
// person matte took in is probable background, and within it the matte is sure of itself only up
// to sureBodyReach shoulder widths: this keeps an orange in the background beside an
// orange suit that the person matte takes in with it. Without both shoulders found the
// shoulder width is 0, and there is no reach.
inline constexpr float skeletonScore = 0.1f;
inline constexpr double bodyReach = 0.75;
inline constexpr double sureBodyReach = 0.225;
struct PoseFigure {
    std::vector<Limb> limbs;
    std::vector<Limb> skeleton;
    double shoulderWidth = 0;
    // From the left shoulder to the right one; all 0 without both.
    Limb shoulders = {};
    // Both shoulders found and neither elbow: a head-and-shoulders picture, the chest cut
    // off by the frame.
    bool headAndShoulders = false;
    bool operator==(const PoseFigure&) const = default;
};
PoseFigure figureOf(const std::vector<Keypoint>& keypoints);
// The figure seen through a window (pixels of the photo) shrunk to `scale`.
PoseFigure figureInWindow(const PoseFigure& figure, const PixelRect& window, double scale);

// The part of the photo the segmentation looks at: the box of the coarse matte's subject
// (value at least one half; the matte stretched over the photo) and of the skeleton (photo
// pixels), grown on every side by windowMargin of the box's longer side for what the matte
// lost beyond them (hands, feet, hair), within the photo. Nothing when the matte has no
// subject.
inline constexpr double windowMargin = 0.15;
std::optional<PixelRect> segmentationWindow(const Matte& coarse, int photoWidth, int photoHeight,
                                            const std::vector<Limb>& limbs = {});

// The segmentation works on the window shrunk to at most segmentationSide pixels on its
// longer side: its colour models need no more, and its time grows with the pixels.
inline constexpr int segmentationSide = 720;
// Rounds of the segmentation: each costs about as much as the person matte and detectors
// together at this size; a third and fourth moved the outline little.
inline constexpr int segmentationRounds = 2;

// The pose model looks at a square around the matte's window grown by poseContext, so that
// an arm or a leg the matte lost lies in what it sees, and not cut off at its edge.
inline constexpr double poseContext = 1.5;

// Whether a pose is the matte's person and not someone beside them: at least half of the
// joints it found (score at least limbScore; photo pixels) lie on the matte's subject.
bool poseOnMatte(const std::vector<Keypoint>& keypoints, const Matte& coarse, int photoWidth,
                 int photoHeight);

// The trimap of a coarse matte at the segmentation's size (the figure in its pixels):
// - sure subject: every pixel within limbHalfWidth of the longer side from a limb, and the
//   matte's subject that is at least sureSubjectLevel, deeper inside than sureInset of the
//   longer side and (with a shoulder width) within sureBodyReach of the skeleton;
// - sure background: what lies farther than limbReach from the skeleton and than
//   matteReach from the matte's subject (outlineReach when there are limbs: they, not a
//   wide band, bring back what the matte lost), and what is not the matte's beyond
//   bodyReach of the skeleton;
// - probable: the rest, on the matte's side, except beyond bodyReach.
inline constexpr double sureInset = 0.02;
inline constexpr float sureSubjectLevel = 0.8f;
inline constexpr double limbHalfWidth = 0.006;
inline constexpr double limbReach = 0.05;
inline constexpr double matteReach = 0.1;
inline constexpr double outlineReach = 0.03;
// `probable`: pixels (none, or as many as the matte's) that other evidence says may be the
// person's; in the band around the matte and the skeleton they are probable subject instead
// of probable background. Farther off they stay background: grown to a whole salient
// region, the cut-out took in what people hold (a helmet, a flag, a clock before a face).
// Except on a head-and-shoulders picture below the shoulders, from torsoSpread shoulder
// widths above them down and as far beside them (and within bodyReach): there hang the
// jacket or the shirt that both person mattes lose. With an arm in the picture the same column
// holds what people hold in their hands (a helmet in the lap), so the evidence stays in the band.
inline constexpr double torsoSpread = 0.25;
Trimap trimapFromMatte(const Matte& matte, const PoseFigure& figure = {},
                       const std::vector<bool>& probable = {});

// The salient-object matte marks the whole of a clothed person where both person mattes
// lose a jacket or a shirt of a colour the model missed. Its subject regions (values at
// least one half) that hold part of the start's subject may be the person's; regions that
// touch no part of the person are someone or something else. Both mattes on one grid; none
// when the sizes differ.
std::vector<bool> salientPersonEvidence(const Matte& salient, const Matte& start);

// The distance of every pixel from the nearest pixel where `inside` holds (0 on them),
// in pixels (chamfer 3-4, within 8 % of the true distance); a large value when none does.
std::vector<float> distanceTo(const std::vector<bool>& inside, int width, int height);

// The coarse matte after segmentation, over the whole photo at the segmentation's scale:
// 1 where the segmentation decided subject, 0 elsewhere (outside the window too).
Matte segmentedMatte(const Trimap& decided, const PixelRect& window, int photoWidth,
                     int photoHeight);

// The coarse matte re-drawn by the segmentation on the photo, or the coarse matte itself
// when the segmentation cannot decide or there is no subject. With a pose model, the limbs
// of the matte's person seed the segmentation and widen its window, and its skeleton
// bounds it.
// Whether at least half of a limb (nine points along it) lies on the matte's subject.
bool limbOnMatte(const Limb& limb, const Matte& matte);

// With a body matte model, the segmentation starts from the body matte of the square
// around the window (bodyMatteSize pixels) where it sees a body, instead of the person
// matte; then only the limbs that lie on it are sure subject (one off the body is a joint
// the pose misplaced).
inline constexpr int bodyMatteSize = 256;
// The body matte loses a whole body now and then (a dark coat on a greyscale photo, all but
// the middle of a patterned shirt), and the segmentation would follow it; the person matte
// then holds the limbs the body matte lost. So the body matte starts the segmentation only
// while it holds at least bodyLimbShare of the limbs that lie on the person matte.
inline constexpr double bodyLimbShare = 0.75;
// The body matte's square around the window may hold someone beside the person (a face at
// the square's edge in a photo of two side by side): its regions (values at least one half)
// that hold no part of the person matte's subject and at least otherPersonShare of the body
// matte's subject are theirs, and are cleared. Smaller islands are the person's own
// outline the person matte missed (a strand of hair, the edge of a sleeve), a few
// thousandths of the body; a neighbour's face is a quarter of it. Both mattes on one grid;
// the body matte unchanged when the sizes differ.
inline constexpr double otherPersonShare = 0.05;
Matte bodyOfThePerson(const Matte& body, const Matte& person);
bool bodyMatteHoldsTheLimbs(const std::vector<Limb>& limbs, const Matte& body, const Matte& person);
// The segmentation re-draws the outline; an answer that keeps less than minimumKeptShare of
// the matte it started from (the body matte, else the person matte) lost the body (a dark
// coat on dark grass, a patterned shirt beside a wall of its colours), and the coarse matte
// stays. Measured against the start rather than the coarse matte, because the coarse matte
// may hold a thing of the person's colour (an orange beside an orange suit) that the
// segmentation rightly drops.
inline constexpr double minimumKeptShare = 0.6;
// The share of the start's subject (values of at least one half) that the segmentation's
// answer on the same grid keeps as subject; 1 for a start without subject.
double keptShare(const Matte& start, const Trimap& decided);
// With a salient-object matte (the whole photo, any size; stretched over it), its regions
// that hold the person are probable subject (salientPersonEvidence).
Matte segmentedPersonMatte(const Matte& coarse, const Bitmap& photo,
                           const ColourSegmentation& segmentation, const PoseModelCall& pose = {},
                           const PersonMatteCall& bodyMatte = {},
                           const std::optional<Matte>& salient = std::nullopt);

} // namespace modaro::vision
