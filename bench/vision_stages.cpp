// Times the stages of ModaroVision's "faces" and "pose" commands in one process, so that
// the model-loading share is visible beside decoding and inference.
//   vision_stages decode PHOTO        one decode at 2200 px (run as a process per sample)
//   vision_stages decode-vs-vips PHOTO N
//                                     N alternating in-process decodes: ours, and libvips'
//                                     thumbnail as vipsthumbnail makes it; medians
//   vision_stages faces|pose PHOTO    stage times in milliseconds
//   vision_stages objects PHOTO       the object detector's findings
//   vision_stages detail PHOTO        stage times of "detail" (at 900 px)
//   vision_stages hand PHOTO          the hand joints "detail" finds (x y confidence, top-left
//                                     normalized), to check them against the photo
//   vision_stages analyze PHOTO       "analyze" cold, each step's time (its models' loading
//                                     included), share and the process's peak memory when the
//                                     step ended
//   vision_stages salient PHOTO [N] [released]
//                                     the salient-object model alone: its session creation,
//                                     then N runs (1 without it), each with its squeeze; with
//                                     "released", on one thread and its runs' memory given
//                                     back, as "analyze" runs it
#include "vision/analyze_command.hpp"
#include "vision/faces.hpp"
#include "vision/onnx/detectors.hpp"
#include "vision/onnx/evidence.hpp"
#include "vision/vips/decode.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vips/vips8>

using namespace modaro::vision;

namespace {

// Milliseconds on the steady clock since start. Each stage resets start and then reads this once,
// so no stage's time includes another's.
double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Takes its copy by value, so sorting leaves the caller's order alone. With an even count it takes
// the upper middle value: four samples give index 2 after sorting. It expects at least one value.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Alternates the two decoders inside each sample, libvips first and then image(), so any drift in
// caches or clock speed touches both alike. Both shrink only, into a 2200 px box.
int decodeVersusVips(const char* path, int samples) {
    std::vector<double> ours, reference;
    for (int i = 0; i < samples; ++i) {
        auto start = std::chrono::steady_clock::now();
        vips::VImage thumb = vips::VImage::thumbnail(
            path, 2200, vips::VImage::option()->set("height", 2200)->set("size", VIPS_SIZE_DOWN));
        std::size_t length = 0;
        // Writing to memory makes libvips actually compute the pixels; thumbnail alone only builds
        // its pipeline, so the timing would miss the decode. The buffer is freed at once.
        g_free(thumb.write_to_memory(&length));
        reference.push_back(since(start));
        start = std::chrono::steady_clock::now();
        if (!std::holds_alternative<Bitmap>(image(path, 2200))) {
            std::fprintf(stderr, "cannot decode %s\n", path);
            return 1;
        }
        ours.push_back(since(start));
    }
    // A ratio above 1 means image() is slower: 42.0 ms against 30.0 ms prints 1.40.
    std::printf("in-process decode to 2200 px (median of %d): ModaroVision %.1f ms | libvips "
                "thumbnail %.1f ms | ratio %.2f\n",
                samples, median(ours), median(reference), median(ours) / median(reference));
    return 0;
}

// Times "detail" at 900 px: the decode, the models' check (printed as checksum), session creation
// for three models, and then face detection, footwear labels and the hand search. The sessions
// exist before any inference starts, so inference times leave loading out.
int detailStages(const char* path) {
    auto start = std::chrono::steady_clock::now();
    auto decoded = image(path, 900);
    if (!std::holds_alternative<Bitmap>(decoded)) {
        std::fprintf(stderr, "cannot decode %s\n", path);
        return 1;
    }
    const Bitmap& photo = std::get<Bitmap>(decoded);
    const double decodeMs = since(start);
    start = std::chrono::steady_clock::now();
    // The check covers every name evidenceModelNames gives plus the face detector, though sessions
    // are created below for three models only.
    auto names = evidenceModelNames();
    names.push_back(faceDetectorModel);
    Models models;
    if (auto problem = models.check(names)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    const double checkMs = since(start);
    start = std::chrono::steady_clock::now();
    for (const auto& name : {objectModel, handLandmarkModel, faceDetectorModel}) {
        models.get(name);
    }
    const double loadMs = since(start);
    start = std::chrono::steady_clock::now();
    const auto faces = detectFaces(photo, faceModelCall(models));
    const double facesMs = since(start);
    start = std::chrono::steady_clock::now();
    const auto labels = footwearEvidence(
        photo, objectClassifier(objectModelCall(models), models.lines(objectLabels)));
    const double labelsMs = since(start);
    start = std::chrono::steady_clock::now();
    const auto hands = detectHands(photo, handLandmarkCall(models));
    const double handsMs = since(start);
    // Model loading's share counts both the check and session creation: 300 ms of a 1000 ms total
    // prints 30%.
    const double total = decodeMs + checkMs + loadMs + facesMs + labelsMs + handsMs;
    // The region count printed is handRegions' count plus one, and "close hand" looks only at the
    // first hand found.
    std::printf("detail %dx%d: decode %.0f ms, checksum %.0f ms, session creation %.0f ms, "
                "face detection %.0f ms (%zu faces), labels %.0f ms, hand search %.0f ms (%zu "
                "regions, close hand %s); total %.0f ms, model loading %.0f%%\n",
                photo.width, photo.height, decodeMs, checkMs, loadMs, facesMs, faces.size(),
                labelsMs, handsMs, handRegions(photo.width, photo.height).size() + 1,
                !hands.empty() && isCloseHand(hands.front()) ? "yes" : "no", total,
                100 * (checkMs + loadMs) / total);
    return 0;
}

// The process's peak resident memory so far, in megabytes (0 where it cannot be read).
double peakMegabytes() {
    // Reads VmHWM, the kernel's high-water mark of resident memory. Without /proc the stream
    // fails, the loop never runs and the result is 0.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // The value follows the six-character key in kB: "VmHWM:   524288 kB" gives stod
            // 524288, because stod skips the spaces and stops at " kB", and 524288 / 1024 = 512
            // MB.
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return 0;
}

// Running figures for one analyze step: ms adds up over every call of the step, while peakAtEnd
// keeps only the latest call's reading.
struct StepFigures {
    double ms = 0;
    double peakAtEnd = 0;
};

// Wraps a step so that each call's time is added to the step's figures, and the peak
// memory at its end noted.
template <typename Result, typename... Args>
std::function<Result(Args...)> timed(std::function<Result(Args...)> step, StepFigures& figures) {
    // The step is moved into the lambda, but figures is captured by reference, so it must outlive
    // the returned function. In analyzeStages both live until analyzePhoto returns.
    return [step = std::move(step), &figures](Args... args) {
        const auto start = std::chrono::steady_clock::now();
        // Updating in a destructor records the figures after step returns without holding its
        // result, so this also works when Result is void, and it still records them when step
        // throws.
        struct Add {
            std::chrono::steady_clock::time_point start;
            StepFigures& figures;
            ~Add() {
                figures.ms += since(start);
                figures.peakAtEnd = peakMegabytes();
            }
        } add{start, figures};
        return step(args...);
    };
}

// Runs "analyze" once, cold. Each step function from analysisSteps is wrapped by timed before
// analyzePhoto calls it, so each step's figures include any model loading done inside its calls.
// The total is the decode time passed in plus everything from building AnalysisModels to the
// result.
int analyzeStages(const char* path, const Bitmap& photo, double decodeMs) {
    const auto start = std::chrono::steady_clock::now();
    AnalysisModels models;
    auto steps = analysisSteps(path, photo, models);
    StepFigures text, faces, bodies, saliency, cardPhoto, cards, rectangles, descriptor, evidence;
    steps.text = timed(steps.text, text);
    steps.faces = timed(steps.faces, faces);
    steps.bodies = timed(steps.bodies, bodies);
    steps.saliency = timed(steps.saliency, saliency);
    steps.cardPhoto = timed(steps.cardPhoto, cardPhoto);
    // The recognizeCrop step's figures are printed as "card text".
    steps.recognizeCrop = timed(steps.recognizeCrop, cards);
    steps.rectangles = timed(steps.rectangles, rectangles);
    steps.descriptor = timed(steps.descriptor, descriptor);
    steps.evidence = timed(steps.evidence, evidence);
    const auto result = analyzePhoto(photo, steps);
    const double total = decodeMs + since(start);
    // The decode ran before this function and has no peak reading; a peakAtEnd of 0 keeps its peak
    // out of the output.
    const StepFigures decode{decodeMs, 0};
    // The pairs hold references to the local figures, so they are only valid inside this function.
    const std::pair<const char*, const StepFigures&> parts[] = {
        {"decode", decode},         {"text", text},
        {"faces", faces},           {"objects+pose", bodies},
        {"saliency", saliency},     {"card decode", cardPhoto},
        {"card text", cards},       {"rectangles", rectangles},
        {"descriptor", descriptor}, {"evidence", evidence},
    };
    // The text step runs beside the other steps: their shares overlap.
    std::printf("analyze %dx%d: total %.0f ms (text beside the other steps), peak %.0f MB;",
                photo.width, photo.height, total, peakMegabytes());
    for (const auto& [name, figures] : parts) {
        // Shares are taken of the total; because the text step overlaps the others, they can add
        // up to more than 100%.
        std::printf(" %s %.0f ms (%.0f%%", name, figures.ms, 100 * figures.ms / total);
        if (figures.peakAtEnd > 0) {
            std::printf(", peak %.0f MB at its end", figures.peakAtEnd);
        }
        std::printf(")");
    }
    // The counts come from the result's "text", "faces", "poses" and "rectangles" entries;
    // "errors" is only flagged when that key is present.
    std::printf("; %zu lines, %zu faces, %zu bodies, %zu rectangles%s\n", result["text"].size(),
                result["faces"].size(), result["poses"].size(), result["rectangles"].size(),
                result.contains("errors") ? ", errors" : "");
    return 0;
}

// Times the salient-object model alone: one session creation, then each run squeezes the whole
// photo into an n-by-n square and runs the model on it. With released, the model's SessionChoice
// asks for run memory to be released. The subject is printed for the last run only.
int salientStages(const Bitmap& photo, int runs, bool released) {
    auto start = std::chrono::steady_clock::now();
    std::map<std::string, SessionChoice> choices;
    if (released) {
        choices[salientMatteModel] = {.releaseRunMemory = true};
    }
    Models models(choices);
    models.get(salientMatteModel);
    std::printf("salient model: session creation %.0f ms, peak %.0f MB;", since(start),
                peakMegabytes());
    const int n = salientMatteInputSize;
    for (int i = 0; i < runs; ++i) {
        start = std::chrono::steady_clock::now();
        // The full photo rectangle is mapped onto n by n, so its aspect ratio is not kept.
        const Bitmap input =
            warp(photo, regionTransform(0, 0, photo.width, photo.height, n, n), n, n);
        const double squeezeMs = since(start);
        start = std::chrono::steady_clock::now();
        const SaliencyMap matte{n, n, salientMatteModelCall(models)(input)};
        const double runMs = since(start);
        std::printf(" squeeze %.0f ms, run %.0f ms, peak %.0f MB;", squeezeMs, runMs,
                    peakMegabytes());
        // A matte without a subject prints nothing. Limiting the print to the last run keeps
        // repeated runs from printing the same box again.
        if (const auto subject = salientMatteSubject(matte); subject && i + 1 == runs) {
            const auto b = box(subject->rect);
            std::printf(" subject %.2f [%.3f %.3f %.3f %.3f]", subject->confidence, b[0], b[1],
                        b[2], b[3]);
        }
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // As in ModaroVision: no telemetry files from ONNX Runtime.
    setenv("ORT_DISABLE_TELEMETRY", "1", 1);
    // Every mode needs a mode and a photo; N and "released" are optional extras read further down.
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: vision_stages "
                     "decode|decode-vs-vips|faces|pose|objects|detail|analyze|salient PHOTO [N]\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "decode-vs-vips") {
        // One tiny decode pays libvips' one-time start-up, so the first timed sample does not
        // carry it. Without N, 15 samples run.
        image(argv[2], 16); // starts libvips outside the timings
        return decodeVersusVips(argv[2], argc > 3 ? std::stoi(argv[3]) : 15);
    }
    if (mode == "detail") {
        return detailStages(argv[2]);
    }
    if (mode == "hand") {
        // Decodes at 900 px, as "detail" does, and prints every joint of every hand found, one
        // joint per line.
        auto photo = image(argv[2], 900);
        Models models;
        // check gives a problem text when the model cannot be used; any text counts as failure
        // here, and is reported with the decode failure.
        if (!std::holds_alternative<Bitmap>(photo) || models.check({handLandmarkModel})) {
            std::fprintf(stderr, "cannot decode %s or load the hand model\n", argv[2]);
            return 1;
        }
        for (const auto& hand : detectHands(std::get<Bitmap>(photo), handLandmarkCall(models))) {
            for (const auto& joint : hand) {
                std::printf("%.4f %.4f %.3f\n", joint.x, joint.y, joint.confidence);
            }
        }
        return 0;
    }
    auto start = std::chrono::steady_clock::now();
    // Every mode that reaches here decodes at 2200 px, and this decode is the one timed.
    auto decoded = image(argv[2], 2200);
    if (!std::holds_alternative<Bitmap>(decoded)) {
        std::fprintf(stderr, "cannot decode %s\n", argv[2]);
        return 1;
    }
    const double decodeMs = since(start);
    // "decode" stops after a single decode, so each sample is a fresh process with nothing warmed
    // up.
    if (mode == "decode") {
        std::printf("decode %.1f ms\n", decodeMs);
        return 0;
    }
    const Bitmap& photo = std::get<Bitmap>(decoded);
    if (mode == "analyze") {
        return analyzeStages(argv[2], photo, decodeMs);
    }
    if (mode == "salient") {
        return salientStages(photo, argc > 3 ? std::stoi(argv[3]) : 1,
                             argc > 4 && std::string(argv[4]) == "released");
    }
    start = std::chrono::steady_clock::now();
    // "faces" needs only the face detector, "pose" adds the object and pose models, and "objects"
    // replaces the list with the object model alone.
    std::vector<std::string> names{faceDetectorModel};
    if (mode == "pose") {
        names.insert(names.end(), {objectModel, poseModel});
    }
    if (mode == "objects") {
        names = {objectModel};
    }
    Models models;
    if (auto problem = models.check(names)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    // checkMs covers both building Models and the check of every name.
    const double checkMs = since(start);
    start = std::chrono::steady_clock::now();
    // Sessions are created here, outside the detection timings.
    for (const auto& name : names) {
        models.get(name);
    }
    const double loadMs = since(start);
    // "objects" prints its findings one per line, with label, confidence and box, and prints no
    // timings.
    if (mode == "objects") {
        for (const auto& object :
             detectObjects(photo, objectModelCall(models), models.lines(objectLabels))) {
            std::printf("%s %.2f [%.3f %.3f %.3f %.3f]\n", object.label.c_str(), object.confidence,
                        object.box[0], object.box[1], object.box[2], object.box[3]);
        }
        return 0;
    }
    start = std::chrono::steady_clock::now();
    const auto faces = detectFaces(photo, faceModelCall(models));
    const double facesMs = since(start);
    // These stay 0 in "faces" mode, so the person and pose columns print 0 there.
    double objectsMs = 0, poseMs = 0;
    std::size_t bodies = 0, people = 0;
    if (mode == "pose") {
        start = std::chrono::steady_clock::now();
        // Only findings with the person label that pass personRegionConfidence become boxes.
        // detectBodies gets these boxes together with the faces.
        const auto persons =
            boxesOf(detectObjects(photo, objectModelCall(models), models.lines(objectLabels)),
                    personLabel, personRegionConfidence);
        people = persons.size();
        objectsMs = since(start);
        start = std::chrono::steady_clock::now();
        bodies = detectBodies(photo, faces, persons, poseModelCall(models)).size();
        poseMs = since(start);
    }
    // The same share formula as "detail": the check and session creation over a total that
    // includes the decode.
    const double total = decodeMs + checkMs + loadMs + facesMs + objectsMs + poseMs;
    std::printf("%s %dx%d: decode %.0f ms, checksum %.0f ms, session creation %.0f ms, "
                "face detection %.0f ms (%zu faces), person detection %.0f ms (%zu people), "
                "pose %.0f ms (%zu bodies); total %.0f ms, model loading %.0f%%\n",
                mode.c_str(), photo.width, photo.height, decodeMs, checkMs, loadMs, facesMs,
                faces.size(), objectsMs, people, poseMs, bodies, total,
                100 * (checkMs + loadMs) / total);
    return 0;
}
