#pragma once

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace modaro::vision {

// One point of a body as the pose detector gives it: bottom-left normalized location and
// a single-precision confidence.
struct RecognizedPoint {
    double x = 0;
    double y = 0;
    float confidence = 0;
};

// One detected body: the points the detector could give, by joint key ("nose", "neck",
// "leftEar", ...). Joints the detector cannot give are absent.
using BodyObservation = std::map<std::string, RecognizedPoint>;

// A body in output form: joint key to [x, y, confidence], origin top left.
using JointMap = std::map<std::string, std::array<double, 3>>;

// The sixteen reported joints, in lookup order.
const std::array<std::string, 16>& reportedJoints();

// One joint map per observation, same order; only joints with confidence >= 0.2 are kept,
// and a body without any such joint stays in place as an empty map.
std::vector<JointMap> bodyPoints(const std::vector<BodyObservation>& observations);

// The joint maps as the output gives them: one object per body, joint name to
// [x, y, confidence].
nlohmann::json jointMapList(const std::vector<JointMap>& bodies);

} // namespace modaro::vision
