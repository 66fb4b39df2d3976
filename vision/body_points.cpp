/*
 * Turns pose-detector observations into the output's joint maps. bodyPoints walks each observation
 * through the fixed joint list, drops joints below the confidence floor and moves the rest to a
 * top-left origin through topLeftPoint. jointMapList then writes the maps as JSON, one object per
 * body, in observation order.
 */
#include "vision/body_points.hpp"

#include "vision/geometry.hpp"

namespace modaro::vision {

const std::array<std::string, 16>& reportedJoints() {
    static const std::array<std::string, 16> joints{
        "nose",      "neck",       "leftEar",   "rightEar",   "leftShoulder", "rightShoulder",
        "leftElbow", "rightElbow", "leftWrist", "rightWrist", "leftHip",      "rightHip",
        "leftKnee",  "rightKnee",  "leftAnkle", "rightAnkle"};
    return joints;
}

std::vector<JointMap> bodyPoints(const std::vector<BodyObservation>& observations) {
    constexpr float threshold = 0.2f;
    std::vector<JointMap> bodies;
    bodies.reserve(observations.size());
    for (const auto& observation : observations) {
        JointMap joints;
        for (const auto& name : reportedJoints()) {
            const auto found = observation.find(name);
            // The negated comparison drops a missing joint, a confidence under 0.2 and a NaN
            // confidence alike, since any comparison with NaN is false.
            if (found == observation.end() || !(found->second.confidence >= threshold)) {
                continue;
            }
            const auto [x, y] = topLeftPoint(found->second.x, found->second.y);
            joints[name] = {x, y, static_cast<double>(found->second.confidence)};
        }
        // An empty map is still pushed, so output index i always belongs to observation i.
        bodies.push_back(std::move(joints));
    }
    return bodies;
}

nlohmann::json jointMapList(const std::vector<JointMap>& bodies) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& joints : bodies) {
        nlohmann::json map = nlohmann::json::object();
        for (const auto& [name, point] : joints) {
            map[name] = point;
        }
        list.push_back(std::move(map));
    }
    return list;
}

} // namespace modaro::vision
