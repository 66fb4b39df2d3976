/*
 * Lists and watches mounted volumes through GIO's volume monitor, naming each by its normalized
 * root path. visibleVolumes drops shadowed and system-internal mounts. flags finds a root among
 * all mounts and derives local, removable and ejectable. watch forwards the monitor's mount-added
 * and mount-removed signals to the given callbacks with each root. Handlers are tied to this
 * object and disconnected before each new watch and in the destructor.
 */
#include "launcher/system/volume_watch.hpp"

#include <gio/gunixmounts.h>

namespace modaro::launcher {
namespace {

std::optional<std::string> rootOf(GMount* mount) {
    auto root = GObjectPtr<GFile>::adopt(g_mount_get_root(mount));
    // A mount whose root has no local path yields nothing and is skipped.
    GCharPtr path(root ? g_file_get_path(root.get()) : nullptr);
    return path ? normalizedVolumeRoot(path.get()) : std::nullopt;
}

bool systemInternal(const std::string& root) {
    // A root missing from the system mount table counts as not internal and stays visible.
    GUnixMountEntry* entry = g_unix_mount_at(root.c_str(), nullptr);
    if (!entry) {
        return false;
    }
    bool internal = g_unix_mount_is_system_internal(entry);
    g_unix_mount_free(entry);
    return internal;
}

// Every mount the monitor knows, shadowed ones included, each with its root.
template <typename F> void eachMount(GVolumeMonitor* monitor, F f) {
    GList* mounts = g_volume_monitor_get_mounts(monitor);
    for (GList* item = mounts; item; item = item->next) {
        GMount* mount = G_MOUNT(item->data);
        if (auto root = rootOf(mount)) {
            f(mount, *root);
        }
    }
    // The list holds a reference to each mount, released here after the loop.
    g_list_free_full(mounts, g_object_unref);
}

} // namespace

GioVolumeSource::GioVolumeSource()
    : monitor_(GObjectPtr<GVolumeMonitor>::adopt(g_volume_monitor_get())) {}

GioVolumeSource::~GioVolumeSource() {
    g_signal_handlers_disconnect_by_data(monitor_.get(), this);
}

std::vector<std::string> GioVolumeSource::visibleVolumes() {
    std::vector<std::string> roots;
    eachMount(monitor_.get(), [&](GMount* mount, const std::string& root) {
        if (!g_mount_is_shadowed(mount) && !systemInternal(root)) {
            roots.push_back(root);
        }
    });
    return roots;
}

std::optional<VolumeFlags> GioVolumeSource::flags(const std::string& root) {
    std::optional<VolumeFlags> found;
    eachMount(monitor_.get(), [&](GMount* mount, const std::string& mountRoot) {
        // The first mount with this root decides; later matches are passed over.
        if (found || mountRoot != root) {
            return;
        }
        auto file = GObjectPtr<GFile>::adopt(g_mount_get_root(mount));
        GError* rawError = nullptr;
        auto info = GObjectPtr<GFileInfo>::adopt(g_file_query_filesystem_info(
            file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE, nullptr, &rawError));
        GErrorPtr error(rawError);
        if (!info) {
            return; // unreadable: the volume is ignored
        }
        VolumeFlags flags;
        // A native file on a filesystem not reported remote is local, so a network filesystem
        // mounted at a local path is native yet not local.
        flags.local =
            g_file_is_native(file.get()) &&
            !g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE);
        auto drive = GObjectPtr<GDrive>::adopt(g_mount_get_drive(mount));
        flags.removable =
            drive && (g_drive_is_removable(drive.get()) || g_drive_is_media_removable(drive.get()));
        flags.ejectable = g_mount_can_eject(mount);
        found = flags;
    });
    return found;
}

void GioVolumeSource::watch(std::function<void(const std::string&)> mounted,
                            std::function<void(const std::string&)> unmounted) {
    // Disconnecting first lets watch be called again without doubling the handlers.
    g_signal_handlers_disconnect_by_data(monitor_.get(), this);
    mounted_ = std::move(mounted);
    unmounted_ = std::move(unmounted);
    g_signal_connect(monitor_.get(), "mount-added", G_CALLBACK(onMountAdded), this);
    g_signal_connect(monitor_.get(), "mount-removed", G_CALLBACK(onMountRemoved), this);
}

void GioVolumeSource::onMountAdded(GVolumeMonitor*, GMount* mount, gpointer data) {
    auto* self = static_cast<GioVolumeSource*>(data);
    if (auto root = rootOf(mount); root && self->mounted_) {
        self->mounted_(*root);
    }
}

void GioVolumeSource::onMountRemoved(GVolumeMonitor*, GMount* mount, gpointer data) {
    auto* self = static_cast<GioVolumeSource*>(data);
    if (auto root = rootOf(mount); root && self->unmounted_) {
        self->unmounted_(*root);
    }
}

} // namespace modaro::launcher
