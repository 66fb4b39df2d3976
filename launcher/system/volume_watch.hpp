#pragma once

#include "common/gobject_ptr.hpp"
#include "launcher/cards/volumes.hpp"

#include <gio/gio.h>
#include <vector>

namespace modaro::launcher {

// Mounted volumes from GIO's volume monitor. Local: a native root on a file system
// that is not remote. Removable: the mount's drive is removable or has removable
// media. Ejectable: the mount can be ejected. Hidden: shadowed mounts and the
// system's own mounts.
class GioVolumeSource final : public VolumeSource {
public:
    GioVolumeSource();
    ~GioVolumeSource() override;
    GioVolumeSource(const GioVolumeSource&) = delete;
    GioVolumeSource& operator=(const GioVolumeSource&) = delete;

    std::vector<std::string> visibleVolumes() override;
    std::optional<VolumeFlags> flags(const std::string& root) override;
    void watch(std::function<void(const std::string& root)> mounted,
               std::function<void(const std::string& root)> unmounted) override;

private:
    static void onMountAdded(GVolumeMonitor* monitor, GMount* mount, gpointer self);
    static void onMountRemoved(GVolumeMonitor* monitor, GMount* mount, gpointer self);

    GObjectPtr<GVolumeMonitor> monitor_;
    std::function<void(const std::string&)> mounted_, unmounted_;
};

} // namespace modaro::launcher
