/*
 * Takes the Wayland clipboard through the core data-device protocol and serves it from one data
 * source. ownWaylandSelection binds the needed globals and checks that the seat has a keyboard. It
 * then calls takeFocus, which maps a one-pixel window until keyboard focus yields an input serial.
 * With that serial it offers every type of the offer and requests the selection, then checks
 * through the offer the compositor echoes back that the selection lists all those types. All
 * listeners share one Session, whose fields the callbacks fill while a roundtrip or dispatchUntil
 * runs; after confirm, onSend answers pastes until onCancelled ends the loop.
 */
#include "picker/wayland/selection_owner.hpp"

#include "xdg-shell-client-protocol.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

namespace modaro::picker {
namespace {

using Clock = std::chrono::steady_clock;
// Covers both waits in takeFocus together: the configure and the keyboard focus must both arrive
// within these five seconds.
constexpr auto focusTimeout = std::chrono::seconds(5);

struct DisplayDeleter {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
using DisplayPtr = std::unique_ptr<wl_display, DisplayDeleter>;

// Everything one owner needs from the compositor, released in reverse order.
struct Session {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    wl_data_device_manager* dataDevices = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_data_device* dataDevice = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    wl_data_source* source = nullptr;

    // Points at the caller's offer, which must outlive the session; onSend, selectionIsOurs and
    // the offer loop read its type names and bytes.
    const ClipboardOffer* offer = nullptr;
    bool seatHasKeyboard = false;
    bool configured = false;
    bool focused = false;
    // Serial of the keyboard enter event on our own surface, later passed to
    // wl_data_device_set_selection as the input serial.
    uint32_t focusSerial = 0;
    wl_data_offer* selection = nullptr; // what the compositor reports as the clipboard
    // Mime types announced per data offer, filled by onOffer; dropSelection erases only the entry
    // of the current selection.
    std::map<wl_data_offer*, std::vector<std::string>> offeredTypes;
    // Set by onCancelled when the compositor stops using our source, for instance after another
    // client sets the selection; it ends the serving loop.
    bool cancelled = false;

    // Runs while the display is still connected, because DisplayPtr is declared before Session and
    // is destroyed after it. The held offer and the window go first, then the other objects in
    // reverse order of binding.
    ~Session() {
        dropSelection();
        closeWindow();
        if (source) {
            wl_data_source_destroy(source);
        }
        if (dataDevice) {
            wl_data_device_release(dataDevice);
        }
        if (keyboard) {
            wl_keyboard_release(keyboard);
        }
        if (dataDevices) {
            wl_data_device_manager_destroy(dataDevices);
        }
        if (seat) {
            wl_seat_release(seat);
        }
        if (shell) {
            xdg_wm_base_destroy(shell);
        }
        if (shm) {
            wl_shm_destroy(shm);
        }
        if (compositor) {
            wl_compositor_destroy(compositor);
        }
    }

    // Destroys the current selection offer together with its recorded type list, so a later check
    // cannot match a stale offer.
    void dropSelection() {
        if (selection) {
            offeredTypes.erase(selection);
            wl_data_offer_destroy(selection);
            selection = nullptr;
        }
    }

    // Whether the clipboard the compositor reports offers every type of ours.
    bool selectionIsOurs() const {
        // No selection, or a selection whose types were never recorded, counts as not ours.
        // Example: an offer with types A and B passes only if both A and B were announced for the
        // selection offer.
        const auto types = selection ? offeredTypes.find(selection) : offeredTypes.end();
        if (types == offeredTypes.end()) {
            return false;
        }
        for (const auto& format : *offer) {
            if (std::find(types->second.begin(), types->second.end(), format.first) ==
                types->second.end()) {
                return false;
            }
        }
        return true;
    }

    // Destroys the role objects before the surface, then the pixel buffer; each pointer is reset,
    // so the second call from the destructor does nothing.
    void closeWindow() {
        if (toplevel) {
            xdg_toplevel_destroy(toplevel);
            toplevel = nullptr;
        }
        if (shellSurface) {
            xdg_surface_destroy(shellSurface);
            shellSurface = nullptr;
        }
        if (surface) {
            wl_surface_destroy(surface);
            surface = nullptr;
        }
        if (buffer) {
            wl_buffer_destroy(buffer);
            buffer = nullptr;
        }
    }
};

// Registry callback during the first roundtrip. It binds the first global of each needed interface
// at the lower of the advertised version and the highest this code uses; a later global of the
// same interface is ignored because its pointer is already set.
void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto* s = static_cast<Session*>(data);
    const auto bind = [&](const wl_interface* wanted, uint32_t highest) {
        return wl_registry_bind(registry, name, wanted, std::min(version, highest));
    };
    if (!s->compositor && std::strcmp(interface, wl_compositor_interface.name) == 0) {
        s->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (!s->shm && std::strcmp(interface, wl_shm_interface.name) == 0) {
        s->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (!s->shell && std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        s->shell = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    } else if (!s->seat && std::strcmp(interface, wl_seat_interface.name) == 0 && version >= 5) {
        s->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    } else if (!s->dataDevices &&
               std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
        s->dataDevices =
            static_cast<wl_data_device_manager*>(bind(&wl_data_device_manager_interface, 3));
    }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// Answers the shell's ping so the compositor keeps treating the window as responsive.
void onPing(void*, xdg_wm_base* shell, uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener shellListener = {onPing};

void onSeatCapabilities(void* data, wl_seat*, uint32_t capabilities) {
    // Arrives during the second roundtrip; without a keyboard no focus serial can come, so
    // ownWaylandSelection gives up.
    static_cast<Session*>(data)->seatHasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {onSeatCapabilities, onSeatName};

void onKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) {
    // The keymap is not used, but the descriptor is handed to this client and must be closed here.
    close(fd);
}
// Only focus on our own surface counts; it ends takeFocus's second wait, and its serial is used
// for the selection request.
void onEnter(void* data, wl_keyboard*, uint32_t serial, wl_surface* surface, wl_array*) {
    auto* s = static_cast<Session*>(data);
    if (surface && surface == s->surface) {
        s->focused = true;
        s->focusSerial = serial;
    }
}
void onLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void onKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboardListener = {onKeymap, onEnter,     onLeave,
                                               onKey,    onModifiers, onRepeatInfo};

// The configure must be acknowledged before a buffer is attached; the flag ends takeFocus's first
// wait.
void onSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Session*>(data)->configured = true;
}
const xdg_surface_listener surfaceListener = {onSurfaceConfigure};

void onToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void onToplevelClose(void*, xdg_toplevel*) {}
const xdg_toplevel_listener toplevelListener = {onToplevelConfigure, onToplevelClose};

void onOffer(void* data, wl_data_offer* offer, const char* mimeType) {
    // The types of an offer are announced right after data_offer and before the selection event
    // that names it, so the list is complete when onSelection runs.
    static_cast<Session*>(data)->offeredTypes[offer].push_back(mimeType);
}
void onSourceActions(void*, wl_data_offer*, uint32_t) {}
void onAction(void*, wl_data_offer*, uint32_t) {}
const wl_data_offer_listener offerListener = {onOffer, onSourceActions, onAction};

void onDataOffer(void* data, wl_data_device*, wl_data_offer* offer) {
    // Each new offer gets the listener, including the echo of our own selection, so its types are
    // recorded in offeredTypes.
    wl_data_offer_add_listener(offer, &offerListener, data);
}
void onDragEnter(void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                 wl_data_offer*) {}
void onDragLeave(void*, wl_data_device*) {}
void onMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void onDrop(void*, wl_data_device*) {}
// The new selection replaces the old one; a null offer means an empty clipboard and leaves
// selection null.
void onSelection(void* data, wl_data_device*, wl_data_offer* offer) {
    auto* s = static_cast<Session*>(data);
    s->dropSelection();
    s->selection = offer;
}
const wl_data_device_listener dataDeviceListener = {onDataOffer, onDragEnter, onDragLeave,
                                                    onMotion,    onDrop,      onSelection};

// Loops because write may take only part of the bytes; an error or a zero return stops early, and
// onSend still closes the descriptor.
void writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            return; // the reader went away
        }
        written += std::size_t(n);
    }
}

void onTarget(void*, wl_data_source*, const char*) {}
// Answers one paste by writing the bytes of the requested type. Closing the pipe tells the reader
// that the data is complete, and a type that is not in the offer gets an empty reply.
void onSend(void* data, wl_data_source*, const char* mimeType, int32_t fd) {
    const auto* s = static_cast<Session*>(data);
    for (const auto& [type, bytes] : *s->offer) {
        if (type == mimeType) {
            writeAll(fd, bytes);
            break;
        }
    }
    close(fd);
}
void onCancelled(void* data, wl_data_source*) {
    static_cast<Session*>(data)->cancelled = true;
}
void onDndDropPerformed(void*, wl_data_source*) {}
void onDndFinished(void*, wl_data_source*) {}
void onSourceAction(void*, wl_data_source*, uint32_t) {}
const wl_data_source_listener sourceListener = {onTarget,           onSend,        onCancelled,
                                                onDndDropPerformed, onDndFinished, onSourceAction};

// Dispatches events until `done` holds; false at the deadline or when the connection fails.
template <typename Done>
bool dispatchUntil(wl_display* display, Clock::time_point deadline, Done done) {
    // Follows the prepare_read and read_events pattern: queued events are dispatched first, then
    // requests are flushed, then poll waits for at most the time left. A poll timeout or
    // interruption cancels the read and loops, and the next pass finds the deadline reached.
    while (!done()) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                return false;
            }
        }
        if (wl_display_flush(display) < 0) {
            wl_display_cancel_read(display);
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        pollfd connection{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&connection, 1, int(left.count())) <= 0) {
            wl_display_cancel_read(display);
            continue;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    return true;
}

// One transparent pixel, enough for the compositor to map the window and focus it.
wl_buffer* transparentPixel(wl_shm* shm) {
    // ftruncate fills the memfd with zeros, so the single ARGB8888 pixel has alpha zero; 4 bytes
    // is one pixel with a stride of 4.
    const int fd = memfd_create("modaro-picker-pixel", MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    constexpr int size = 4;
    wl_buffer* buffer = nullptr;
    if (ftruncate(fd, size) == 0) {
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
        buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
        // Destroying the pool leaves the buffer created from it usable.
        wl_shm_pool_destroy(pool);
    }
    close(fd);
    return buffer;
}

bool takeFocus(Session& s) {
    const auto deadline = Clock::now() + focusTimeout;
    // The first commit carries no buffer, as xdg-shell requires before the first configure; the
    // buffer is attached only after that configure is acknowledged.
    s.surface = wl_compositor_create_surface(s.compositor);
    s.shellSurface = xdg_wm_base_get_xdg_surface(s.shell, s.surface);
    xdg_surface_add_listener(s.shellSurface, &surfaceListener, &s);
    s.toplevel = xdg_surface_get_toplevel(s.shellSurface);
    xdg_toplevel_add_listener(s.toplevel, &toplevelListener, &s);
    xdg_toplevel_set_title(s.toplevel, "ModaroPicker clipboard");
    wl_surface_commit(s.surface);
    if (!dispatchUntil(s.display, deadline, [&] { return s.configured; })) {
        return false;
    }
    s.buffer = transparentPixel(s.shm);
    if (!s.buffer) {
        return false;
    }
    wl_surface_attach(s.surface, s.buffer, 0, 0);
    wl_surface_commit(s.surface);
    // Mapping the window with content lets the compositor give it keyboard focus; the same
    // deadline bounds both waits.
    return dispatchUntil(s.display, deadline, [&] { return s.focused; });
}

} // namespace

bool waylandCompositorReachable() {
    DisplayPtr display(wl_display_connect(nullptr));
    return display != nullptr;
}

void ownWaylandSelection(const ClipboardOffer& offer, const std::function<bool()>& confirm) {
    DisplayPtr display(wl_display_connect(nullptr));
    // An empty offer would give a source with no types, so nothing is taken.
    if (!display || offer.empty()) {
        return;
    }
    Session s;
    s.display = display.get();
    s.offer = &offer;
    // The first roundtrip delivers every global to onGlobal; the registry is not needed once
    // binding is done.
    wl_registry* registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(registry, &registryListener, &s);
    wl_display_roundtrip(s.display);
    wl_registry_destroy(registry);
    if (!s.compositor || !s.shm || !s.shell || !s.seat || !s.dataDevices) {
        return;
    }
    xdg_wm_base_add_listener(s.shell, &shellListener, &s);
    wl_seat_add_listener(s.seat, &seatListener, &s);
    // A second roundtrip, so the seat's capabilities arrive before the keyboard check.
    wl_display_roundtrip(s.display);
    if (!s.seatHasKeyboard) {
        return;
    }
    s.keyboard = wl_seat_get_keyboard(s.seat);
    wl_keyboard_add_listener(s.keyboard, &keyboardListener, &s);
    s.dataDevice = wl_data_device_manager_get_data_device(s.dataDevices, s.seat);
    wl_data_device_add_listener(s.dataDevice, &dataDeviceListener, &s);
    if (!takeFocus(s)) {
        return;
    }

    s.source = wl_data_device_manager_create_data_source(s.dataDevices);
    wl_data_source_add_listener(s.source, &sourceListener, &s);
    for (const auto& format : offer) {
        wl_data_source_offer(s.source, format.first.c_str());
    }
    // Forgets the current offer, so only an offer announced after our request can pass
    // selectionIsOurs.
    s.dropSelection();
    wl_data_device_set_selection(s.dataDevice, s.source, s.focusSerial);
    // While focused, this client hears the new selection: seeing ours after the request
    // means the compositor took it (it ignores a request with a stale serial).
    if (wl_display_roundtrip(s.display) < 0 || s.cancelled || !s.selectionIsOurs()) {
        return;
    }
    // The window was needed only for the serial. It is destroyed before confirm, and the flush
    // sends that to the compositor now instead of at the next dispatch.
    s.closeWindow();
    wl_display_flush(s.display);
    // If confirm returns false, returning destroys the source and gives the clipboard up.
    if (!confirm()) {
        return;
    }
    // Serves send requests until the source is cancelled or dispatching fails.
    while (!s.cancelled && wl_display_dispatch(s.display) >= 0) {
    }
}

} // namespace modaro::picker
