#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modaro::launcher {

// What the card test reads of a mounted volume. A flag the platform does not know
// counts as false.
struct VolumeFlags {
    bool local = false;
    bool removable = false;
    bool ejectable = false;
};

// The mounted volumes, as the system reports them. Volume roots are absolute paths
// in the form normalizedVolumeRoot gives, the same for a mount, its unmount and the
// enumeration, so that queue entries compare equal.
class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // The roots of the mounted volumes that are not hidden, in the system's order.
    virtual std::vector<std::string> visibleVolumes() = 0;
    // The volume's flags; none when they cannot be read (the volume is gone, or the
    // root names no mounted volume).
    virtual std::optional<VolumeFlags> flags(const std::string& root) = 0;
    // Follows mounts and unmounts for the rest of the run; each call reports one
    // volume root, on the main thread.
    virtual void watch(std::function<void(const std::string& root)> mounted,
                       std::function<void(const std::string& root)> unmounted) = 0;
};

// An absolute path without a trailing slash, without empty or "." segments and with
// ".." resolved lexically; "/" stays "/". None for a relative or empty path.
std::optional<std::string> normalizedVolumeRoot(std::string_view path);

} // namespace modaro::launcher
