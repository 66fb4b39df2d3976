#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace modaro::picker {

// One clipboard offer: each target name with the bytes served for it, in preference order.
using ClipboardOffer = std::vector<std::pair<std::string, std::string>>;

// The offer for a list of files: as URI list, as the older file-manager list and as text.
ClipboardOffer fileClipboardOffer(const std::vector<std::string>& absolutePaths);

// What asking the clipboard's owner for one target gave: its bytes, a refusal (the owner
// has nothing in that form), or a failed transfer (no answer in time, the owner gone or
// stopped halfway, the data broken off).
struct Fetched {
    enum class Kind { data, refused, failed }; // not "Status": Xlib defines that name
    Kind kind = Kind::refused;
    std::string bytes;

    static Fetched of(std::string bytes) { return {Kind::data, std::move(bytes)}; }
    static Fetched refusal() { return {Kind::refused, {}}; }
    static Fetched failure() { return {Kind::failed, {}}; }
};

// Fetches the clipboard's bytes for one target.
using FetchTarget = std::function<Fetched(std::string_view target)>;

// The files on the clipboard in order: from the URI list when it names local files, else
// from the older file-manager list, else none. Only offered targets are asked for, since
// some owners answer any target with whatever they hold. Nothing when a transfer failed:
// an owner that did not answer is not an empty clipboard.
std::optional<std::vector<std::string>>
clipboardPaths(const std::vector<std::string>& offeredTargets, const FetchTarget& fetch);

enum class ClipboardBackend { x11, wayland, none };

// X11 wherever an X display is reachable (compositors bridge it to their own clipboard);
// the Wayland tools only in a session without one.
ClipboardBackend clipboardBackend(const std::optional<std::string>& display,
                                  const std::optional<std::string>& waylandDisplay);

} // namespace modaro::picker
