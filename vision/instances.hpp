#pragma once

#include "vision/matte.hpp"

#include <cstdint>
#include <vector>

namespace modaro::vision {

// A set of instance labels, ascending, never 0.
using InstanceSet = std::vector<std::uint8_t>;

// The foreground instances of one photo at the instance detector's resolution: a label per
// pixel (0 background, 1..n the instances) and, per instance, its soft matte on the same
// grid (`soft[label - 1]`).
struct InstanceObservation {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> labels;
    InstanceSet allInstances;
    std::vector<Matte> soft;
};

// The label of the instance that covers the most pixels of the instance mask; ties keep the
// smaller label. Empty when there are no instances.
InstanceSet largestInstance(const InstanceObservation& observation);

// Instances are built from candidate mattes on one grid, in order of priority (people
// before objects). A pixel belongs to the first candidate that counts it as subject (value
// at least one half) and to no candidate yet; a candidate left with fewer than
// `minimumPixels` pixels of its own is dropped (a shoe inside its wearer's matte, a speck)
// and its pixels go back to the later candidates. The kept ones are labelled 1, 2, ...
// in order; at most 255 (labels fit one byte).
InstanceObservation composeInstances(int width, int height, const std::vector<Matte>& candidates,
                                     std::size_t minimumPixels);
inline constexpr std::size_t maximumInstances = 255;

// The soft matte of the chosen instances on the instance grid: inside a chosen instance its
// own matte, on background pixels the strongest chosen matte (so that soft edges stay
// soft), inside an instance not chosen 0.
Matte instancesMatte(const InstanceObservation& observation, const InstanceSet& chosen);

} // namespace modaro::vision
