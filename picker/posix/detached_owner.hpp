#pragma once

#include <chrono>
#include <functional>

namespace modaro::picker {

// Runs a clipboard owner in a detached child so that the clipboard outlives this
// process. The child leaves the caller's session and standard streams, then calls `own`
// with a `confirm` callback: `own` takes the clipboard, calls `confirm` once it holds it,
// and serves it until it is lost. True once the child confirmed within `timeout`;
// otherwise the child is stopped.
bool startDetachedOwner(const std::function<void(const std::function<bool()>& confirm)>& own,
                        std::chrono::milliseconds timeout);

} // namespace modaro::picker
