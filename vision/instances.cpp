/*
 * Builds a per-pixel instance labelling from candidate mattes, picks the instance covering the
 * most pixels, and turns a chosen set of labels back into one soft matte. largestInstance and
 * instancesMatte read the labels, allInstances and soft that composeInstances fills, and rely on
 * soft[label - 1] existing for every label it assigns.
 */
#include "vision/instances.hpp"

#include <algorithm>
#include <array>

namespace modaro::vision {

InstanceSet largestInstance(const InstanceObservation& observation) {
    // One pass over the mask with a fixed table of counters, one per possible label.
    std::array<std::size_t, 256> counts{};
    // Labels are bytes, so every value indexes the 256-entry table; background pixels are counted
    // in counts[0].
    for (const auto label : observation.labels) {
        ++counts[label];
    }
    if (observation.allInstances.empty()) {
        return {};
    }
    // Replacing only on a strictly larger count keeps the earlier, smaller label on ties: labels 1
    // and 2 with 40 pixels each give 1.
    std::uint8_t best = observation.allInstances.front();
    for (const auto label : observation.allInstances) {
        if (counts[label] > counts[best]) {
            best = label;
        }
    }
    return {best};
}

InstanceObservation composeInstances(int width, int height, const std::vector<Matte>& candidates,
                                     std::size_t minimumPixels) {
    InstanceObservation observation;
    observation.width = width;
    observation.height = height;
    observation.labels.assign(static_cast<std::size_t>(width) * height, 0);
    std::vector<std::size_t> claimed;
    for (const auto& candidate : candidates) {
        if (observation.allInstances.size() == maximumInstances) {
            break;
        }
        if (candidate.width != width || candidate.height != height) {
            continue;
        }
        // Labels follow the number kept so far, so the first kept candidate is 1; the cap above
        // stops at 255 before the byte would wrap to 0.
        const auto label = static_cast<std::uint8_t>(observation.allInstances.size() + 1);
        claimed.clear();
        for (std::size_t i = 0; i < candidate.values.size(); ++i) {
            if (candidate.values[i] >= 0.5f && observation.labels[i] == 0) {
                claimed.push_back(i);
            }
        }
        // Labels are written only after this check, so a dropped candidate leaves its pixels free
        // for later ones; empty() also drops a candidate with no pixels when minimumPixels is 0.
        if (claimed.size() < minimumPixels || claimed.empty()) {
            continue;
        }
        for (const auto i : claimed) {
            observation.labels[i] = label;
        }
        observation.allInstances.push_back(label);
        observation.soft.push_back(candidate);
    }
    return observation;
}

Matte instancesMatte(const InstanceObservation& observation, const InstanceSet& chosen) {
    Matte matte(observation.width, observation.height);
    std::array<bool, 256> isChosen{};
    for (const auto label : chosen) {
        // A label outside 1..soft.size() stays unmarked, so it is never used to index soft.
        isChosen[label] = label != 0 && label <= observation.soft.size();
    }
    for (std::size_t i = 0; i < matte.values.size(); ++i) {
        const auto label = observation.labels[i];
        if (label != 0) {
            matte.values[i] = isChosen[label] ? observation.soft[label - 1].values[i] : 0.0f;
            continue;
        }
        float strongest = 0.0f;
        for (const auto c : chosen) {
            if (isChosen[c]) {
                strongest = std::max(strongest, observation.soft[c - 1].values[i]);
            }
        }
        matte.values[i] = strongest;
    }
    return matte;
}

} // namespace modaro::vision
