#pragma once

#include <future>
#include <system_error>

namespace modaro::vision {

// `work` started on a thread of its own; where no thread can be started, it runs when its
// result is first asked for.
template <class Work> auto startedBeside(const Work& work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, work);
    }
}

} // namespace modaro::vision
