#pragma once

#include "vision/bitmap.hpp"
#include "vision/face_detection.hpp"
#include "vision/instances.hpp"
#include "vision/matte.hpp"
#include "vision/object_detection.hpp"
#include "vision/photo_vision_error.hpp"
#include "vision/pose_estimation.hpp"
#include "vision/trimap.hpp"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace modaro::vision {

// Person mode keeps the largest foreground instance and falls back to the person matte;
// subject mode keeps every instance.
enum class CutoutMode { person, subject };

// Decode size of "mask" (longer side, pixels).
inline constexpr int cutoutDecodeSize = 4200;
// Longer side of the instance grid (the instance detector's own resolution).
inline constexpr int instanceGridSize = 512;
// Longer side of the picture the face and object detectors look at.
inline constexpr int cutoutDetectionSize = 2200;

// The person matte model: a square picture of personMatteInputSize pixels in, one value
// from 0 to 1 per input pixel out (rows top to bottom).
inline constexpr int personMatteInputSize = 256;

// The detectors a cut-out asks: faces (detector rectangles) and objects of the photo it is
// given, and the person matte of a square picture; the colour segmentation that re-draws a
// person's outline (none: the person matte's outline is kept).
using FaceFinder = std::function<std::vector<DetectorRect>(const Bitmap& photo)>;
using ObjectFinder = std::function<std::vector<DetectedObject>(const Bitmap& photo)>;
struct CutoutModels {
    FaceFinder faces;
    ObjectFinder objects;
    PersonMatteCall personMatte;
    ColourSegmentation segmentation = {};
    // The pose model, whose limbs seed the segmentation (none: the matte alone does).
    PoseModelCall pose = {};
    // The body matte (a whole body with its limbs, on a square like the person matte's),
    // which the segmentation starts from (none: the person matte).
    PersonMatteCall bodyMatte = {};
    // The salient-object matte of the whole photo squeezed into a square of
    // salientMatteInputSize: subject mode's coarse matte on a photo without people, and the
    // judge of a segmentation's answer where it marks no subject of its own (none: the
    // backdrop's regions and the detector's objects); in person mode, where a person's
    // clothing may be that the person mattes lost (none: they alone).
    PersonMatteCall salientMatte = {};
};
inline constexpr int salientMatteInputSize = 320;

// Width and height of a picture of width x height shrunk so that its longer side is at
// most `limit`, the aspect ratio kept (rounded); smaller pictures keep their size.
std::pair<int, int> boundedSize(int width, int height, int limit);

// One person to cut out: the square the person matte looks at (photo pixels) and the
// body's axis, from the top of the head down, with the person's scale (pixels), which
// decide to whom a pixel that two looks both see belongs.
struct PersonSeed {
    SquareRegion region;
    double axisX = 0;
    double axisTop = 0;
    double axisBottom = 0;
    double scale = 1;
};
PersonSeed seedFromFace(const DetectorRect& face, int photoWidth, int photoHeight);
PersonSeed seedFromPerson(const Box& person, int photoWidth, int photoHeight);

// The distance of a point from the person's axis in units of the person's scale.
double axisDistance(const PersonSeed& seed, double x, double y);

// Each person's candidate matte on the grid (gridWidth x gridHeight over the photo):
// their own look, kept only where they are the nearest person whose square holds the
// pixel, and within personReach of their axis (an outstretched arm reaches about four
// face heights; what the matte sees farther off is not that person). `looks[i]` is the person matte
// of `seeds[i]`'s square (input size squared).
inline constexpr double personReach = 5.0;
std::vector<Matte> personCandidates(const std::vector<PersonSeed>& seeds,
                                    const std::vector<std::vector<float>>& looks, int photoWidth,
                                    int photoHeight, int gridWidth, int gridHeight);

// How far a grid pixel's colour is from the nearest of the reference colours, as a matte:
// 0 up to `contrastLow`, 1 from `contrastHigh` (RGB distance, 0..255 units).
inline constexpr float contrastLow = 24.0f;
inline constexpr float contrastHigh = 54.0f;
float contrastValue(const std::uint8_t* rgb, const std::vector<std::array<std::uint8_t, 3>>& refs);

// An object the detector boxed, separated from what surrounds the box: the colours of a
// ring around the box are the background, the box's pixels that differ from them are the
// object. On the grid picture.
Matte objectCandidate(const Bitmap& grid, const Box& box);
// Detector objects other than people count from this confidence on.
inline constexpr float objectCandidateConfidence = 0.4f;

// Whether a face that no detected person holds looks like someone: the person matte of its
// square marks the face and no more than a body's worth of it (maximumBodyFaces face areas;
// a standing adult with arms out covers about thirty). Faces in a facade or a painting
// fail, and their squares are not cut out.
inline constexpr double maximumBodyFaces = 40.0;
bool plausibleLook(const std::vector<float>& look, const PersonSeed& seed);

// A region that differs from the backdrop and touches people (something held, clothing
// the person matte missed) is theirs: its pixels that no person's matte has go to the
// touching person whose body axis is nearest; unless it is larger than joinedShare of the
// people it touches. Returns whether it was joined.
inline constexpr double joinedShare = 0.5;
bool joinTouchingPeople(const Matte& region, std::vector<Matte>& people,
                        const std::vector<PersonSeed>& seeds, int photoWidth, int photoHeight);

// On a plain backdrop (most of the photo's border one colour or one smooth gradient, as in
// studio and product shots; a person cut off by the bottom edge leaves the rest of the
// border), the
// connected regions that differ from the backdrop, largest first; none otherwise.
std::vector<Matte> backdropCandidates(const Bitmap& grid, std::size_t minimumPixels);
// The share of border pixels that must lie near the border's median colour, and the share
// of the whole photo that must look like them.
inline constexpr double plainBackdropShare = 0.65;
inline constexpr double backdropArea = 0.4;
// A shadow on the backdrop keeps its colour and darkens it to no less than shadowDepth;
// its tint may differ by shadowTint (RGB distance).
inline constexpr double shadowDepth = 0.45;
inline constexpr double shadowTint = 12.0;

// Which faces seed a person. A face's square is ten face heights wide: for a face close to
// the camera it reaches far beyond the photo (the edge repeated), and for a face found on a
// body's pattern it is sized for someone far larger; the person matte may then keep nobody
// in it. When a detected person holds that face, the person's box seeds them instead, or
// they would be lost. `heldByAPerson[i]`: a person box holds face i; `foundSomeone[i]`:
// face i's look kept at least an instance's worth of pixels. A face no person holds keeps
// its seed (its look may be cleared on purpose: a face in a painting).
std::vector<bool> facesThatSeed(const std::vector<bool>& heldByAPerson,
                                const std::vector<bool>& foundSomeone);

// Instances smaller than this share of the grid are specks, not subjects.
inline constexpr double minimumInstanceShare = 0.001;

// Told the name of each step of a cut-out as it ends ("detectors", "person mattes",
// "instances", "segmentation", "refinement"), for measuring.
using StepDone = std::function<void(const char* step)>;

// The matte of the photo's subject at the photo's size, refined to its edges: the
// instances composed from people and objects, the largest one (person mode) or all
// (subject mode); in person mode with no instance, the person matte of the whole photo.
// In person mode a person's outline is re-drawn by the colour segmentation first.
// "没有找到可分离的主体" when nothing is found.
std::variant<Matte, PhotoVisionError> subjectMatte(const Bitmap& photo, CutoutMode mode,
                                                   const CutoutModels& models,
                                                   const StepDone& stepDone = {});

// The steps of subjectMatte, for measuring and testing.
struct CutoutSteps {
    std::vector<PersonSeed> seeds;
    // What the object detector found (the subject's seed where there is no plain backdrop).
    std::vector<DetectedObject> objects;
    InstanceObservation instances;
    // The people's instances come first: labels 1 to personInstances.
    std::size_t personInstances = 0;
    // Whether the photo has a plain backdrop (studio and product shots).
    bool plainBackdrop = false;
    InstanceSet chosen;
    bool usedPersonFallback = false;
    // Whether person mode chose a person (not an object or a region off the backdrop).
    bool choseAPerson = false;
    // Whether subject mode takes the salient-object matte: no person found.
    bool startsFromSalientMatte = false;
    // Whether subject mode, where the salient matte marks no subject, segments the subject
    // by colour from the detector's objects: no plain backdrop and no person.
    bool segmentsSubjectByColour = false;
};

InstanceObservation detectInstances(const Bitmap& photo, const CutoutModels& models,
                                    CutoutSteps* steps = nullptr, const StepDone& stepDone = {});

// Person mode's instance: the largest of the people's (labels 1 to `personInstances`),
// so that a crowd, a lawn or a wall behind a group, larger than any one person, is never
// kept instead of them; the largest of all when there is no person.
InstanceSet largestPerson(const InstanceObservation& observation, std::size_t personInstances);

// The coarse matte (any size; it is stretched over the photo) before refinement.
std::variant<Matte, PhotoVisionError> coarseMatte(const Bitmap& photo, CutoutMode mode,
                                                  const CutoutModels& models,
                                                  CutoutSteps* steps = nullptr,
                                                  const StepDone& stepDone = {});

} // namespace modaro::vision
