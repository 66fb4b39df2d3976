/*
 * Reads file lists from the X11 CLIPBOARD selection and serves offers on it. To read, TARGETS and
 * then each requested target are converted into a property on a private unmapped window, using the
 * INCR protocol when the owner sends data in chunks. The targets list and a fetch callback go to
 * clipboardPaths. To own, runOwner runs under startDetachedOwner, opens its own display, stamps a
 * property to get a server time and takes the selection with it; after confirm it answers requests
 * until SelectionClear. Large values go out one chunk per PropertyDelete from the requestor,
 * tracked per window and property.
 */
#include "picker/x11/clipboard.hpp"

#include "picker/posix/detached_owner.hpp"
#include "picker/x11/display.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <unistd.h>

namespace modaro::picker {

namespace {

using Clock = std::chrono::steady_clock;
// Time allowed for each reply: the SelectionNotify, then each INCR chunk, because
// receiveIncrementally resets the deadline after every chunk.
constexpr auto replyTimeout = std::chrono::seconds(3);
constexpr auto ownershipTimeout = std::chrono::seconds(10);
// Bytes per chunk of an outgoing INCR transfer.
constexpr long incrementalChunk = 64 * 1024;

// Waits for the first event that matches; false at the deadline. Other events are dropped:
// the windows here are our own and unmapped, so nothing else needs them.
template <typename Match>
bool waitForEvent(Display* display, XEvent& event, Clock::time_point deadline, Match matches) {
    // Queued events are drained first, then poll sleeps on the connection until data arrives or
    // the deadline passes. Its result is not needed, because the loop checks XPending and the
    // clock again.
    while (true) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (matches(event)) {
                return true;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, int(left.count()));
    }
}

// Reads and deletes a property whole. The type is None when the property is missing.
struct PropertyValue {
    Atom type = None;
    int format = 0;
    std::string bytes;
    std::vector<long> items; // format 32 comes as longs
};

// Reads in as many passes as bytesAfter requires. XGetWindowProperty's offset counts 32-bit units,
// so format 32 advances by the item count and other formats by bytes divided by four; for example,
// 8 bytes of format 8 move the offset by 2. Deleting the property afterward is also the signal an
// INCR sender waits for.
PropertyValue takeProperty(Display* display, Window window, Atom property) {
    PropertyValue value;
    long offset = 0;
    while (true) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long bytesAfter = 0;
        unsigned char* data = nullptr;
        const int status =
            XGetWindowProperty(display, window, property, offset, LONG_MAX / 4, False,
                               AnyPropertyType, &type, &format, &count, &bytesAfter, &data);
        if (status != Success || type == None) {
            if (data) {
                XFree(data);
            }
            break;
        }
        value.type = type;
        value.format = format;
        if (format == 32) {
            const auto* longs = reinterpret_cast<const long*>(data);
            value.items.insert(value.items.end(), longs, longs + count);
            offset += long(count);
        } else {
            // Format 8 items are one byte each and format 16 items two.
            const std::size_t size = count * std::size_t(format / 8);
            value.bytes.append(reinterpret_cast<const char*>(data), size);
            offset += long(size / 4);
        }
        XFree(data);
        if (bytesAfter == 0) {
            break;
        }
    }
    XDeleteProperty(display, window, property);
    XFlush(display);
    return value;
}

class ClipboardReader {
public:
    // An unmapped 1x1 window serves as the requestor; PropertyChangeMask delivers the
    // notifications that INCR chunks arrive with.
    explicit ClipboardReader(Display* display) : display_(display) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        property_ = XInternAtom(display_, "MODARO_PICKER_SELECTION", False);
        incremental_ = XInternAtom(display_, "INCR", False);
    }
    ~ClipboardReader() { XDestroyWindow(display_, window_); }
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    bool hasOwner() const { return XGetSelectionOwner(display_, clipboard_) != None; }

    // The targets the owner offers; nothing when it does not answer in time. An owner that
    // refuses the question offers nothing.
    std::optional<std::vector<std::string>> offeredTargets() {
        auto value = convert(XInternAtom(display_, "TARGETS", False));
        if (value.kind == Fetched::Kind::failed) {
            return std::nullopt;
        }
        std::vector<std::string> names;
        // A TARGETS reply is a list of atoms; a reply in any other format is treated like a
        // refusal.
        if (value.kind == Fetched::Kind::refused || value.property.format != 32) {
            return names;
        }
        for (long atom : value.property.items) {
            if (atom == None) {
                continue;
            }
            // Each name is copied into the list, and the string Xlib allocated is freed.
            if (char* name = XGetAtomName(display_, Atom(atom))) {
                names.emplace_back(name);
                XFree(name);
            }
        }
        return names;
    }

    // Only 8-bit data counts as an answer, and a reply in 16- or 32-bit items is reported as a
    // refusal. Failed and refused results pass through unchanged.
    Fetched fetch(std::string_view target) {
        auto value = convert(XInternAtom(display_, std::string(target).c_str(), False));
        if (value.kind != Fetched::Kind::data) {
            return {value.kind, {}};
        }
        if (value.property.format != 8) {
            return Fetched::refusal();
        }
        return Fetched::of(std::move(value.property.bytes));
    }

private:
    struct Converted {
        Fetched::Kind kind = Fetched::Kind::failed;
        PropertyValue property;
    };

    // No answer in time (an owner stopped or killed halfway never answers), or data broken
    // off, is a failure; an answer without a property is the owner's refusal.
    Converted convert(Atom target) {
        XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
        XFlush(display_);
        XEvent event;
        const auto deadline = Clock::now() + replyTimeout;
        // Matching on selection and target skips a late reply to another conversion; other events
        // are dropped.
        const bool answered = waitForEvent(display_, event, deadline, [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.selection == clipboard_ &&
                   e.xselection.target == target;
        });
        if (!answered) {
            return {Fetched::Kind::failed, {}};
        }
        if (event.xselection.property == None) {
            return {Fetched::Kind::refused, {}};
        }
        // Taking the property deletes it; for an INCR reply, that deletion asks the owner to send
        // the first chunk.
        auto value = takeProperty(display_, window_, property_);
        if (value.type == incremental_) {
            // The first chunk has whatever is left of the reply deadline, and each later chunk
            // gets a fresh replyTimeout.
            auto whole = receiveIncrementally(deadline);
            if (!whole) {
                return {Fetched::Kind::failed, {}};
            }
            return {Fetched::Kind::data, std::move(*whole)};
        }
        if (value.type == None) {
            // Announced, but the property was gone when read: the owner broke off.
            return {Fetched::Kind::failed, {}};
        }
        return {Fetched::Kind::data, std::move(value)};
    }

    // The owner sends large data in chunks, each after we deleted the previous one; an
    // empty chunk ends the transfer.
    std::optional<PropertyValue> receiveIncrementally(Clock::time_point deadline) {
        PropertyValue whole;
        while (true) {
            XEvent event;
            const bool chunkArrived = waitForEvent(display_, event, deadline, [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window_ &&
                       e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue;
            });
            if (!chunkArrived) {
                return std::nullopt;
            }
            auto chunk = takeProperty(display_, window_, property_);
            // The final chunk has zero length, so it yields neither bytes nor items.
            if (chunk.bytes.empty() && chunk.items.empty()) {
                return whole;
            }
            whole.type = chunk.type;
            whole.format = chunk.format;
            whole.bytes += chunk.bytes;
            whole.items.insert(whole.items.end(), chunk.items.begin(), chunk.items.end());
            deadline = Clock::now() + replyTimeout;
        }
    }

    Display* display_;
    Window window_ = None;
    Atom clipboard_ = None;
    Atom property_ = None;
    Atom incremental_ = None;
};

// --- owner ---------------------------------------------------------------------------

struct Transfer {
    // A copy of one format's bytes for one INCR transfer; sent counts the bytes already written,
    // which is where the next chunk starts.
    std::string bytes;
    Atom type = None;
    std::size_t sent = 0;
};

class ClipboardOwner {
public:
    ClipboardOwner(Display* display, const ClipboardOffer& offer) : display_(display) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        targetsAtom_ = XInternAtom(display_, "TARGETS", False);
        timestampAtom_ = XInternAtom(display_, "TIMESTAMP", False);
        incremental_ = XInternAtom(display_, "INCR", False);
        // The offer's types are interned in order; in the TARGETS reply they follow TARGETS and
        // TIMESTAMP in that order.
        for (const auto& [target, bytes] : offer) {
            formats_.emplace_back(XInternAtom(display_, target.c_str(), False), bytes);
        }
        // XMaxRequestSize counts 4-byte units, and 1024 bytes are left for the request header.
        // Example: 65535 units give 262140 - 1024 = 261116 bytes, below the 256 KiB cap, so values
        // longer than 261116 bytes go out incrementally.
        const long requestBytes = XMaxRequestSize(display_) * 4 - 1024;
        incrementalAbove_ = std::min<long>(requestBytes, 256 * 1024);
    }

    // Becomes the owner with a real server time (ICCCM forbids CurrentTime here).
    bool takeOwnership() {
        const Atom stamp = XInternAtom(display_, "MODARO_PICKER_TIMESTAMP", False);
        // Appending zero bytes changes no data but still produces a PropertyNotify, and its time
        // field is a real server time to own with.
        XChangeProperty(display_, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        if (!waitForEvent(display_, event, Clock::now() + replyTimeout, [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window_;
            })) {
            return false;
        }
        ownedSince_ = event.xproperty.time;
        XSetSelectionOwner(display_, clipboard_, window_, ownedSince_);
        // The server ignores the claim when its time is older than the selection's last change, so
        // the owner is read back to see whether the claim took effect.
        return XGetSelectionOwner(display_, clipboard_) == window_;
    }

    // Serves requests until another client takes the selection.
    void serve() {
        // XNextEvent blocks with no deadline; if the display closes, endOnConnectionLoss ends the
        // process.
        while (true) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == SelectionClear && event.xselectionclear.selection == clipboard_) {
                return;
            }
            if (event.type == SelectionRequest) {
                answer(event.xselectionrequest);
            } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                // A deletion on a requestor's window means it took an INCR chunk; continueTransfer
                // ignores deletions that match no transfer.
                continueTransfer(event.xproperty.window, event.xproperty.atom);
            }
        }
    }

private:
    void answer(const XSelectionRequestEvent& request) {
        // The reply keeps the request's time and target; a property of None tells the requestor
        // that the request was refused.
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // Obsolete clients name no property; the target then serves as one.
        const Atom property = request.property != None ? request.property : request.target;
        reply.property = store(request, property) ? property : None;
        XSendEvent(display_, request.requestor, False, NoEventMask,
                   reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }

    bool store(const XSelectionRequestEvent& request, Atom property) {
        if (request.selection != clipboard_) {
            return false;
        }
        // Atoms are unsigned long, which is what Xlib expects for format 32 data.
        if (request.target == targetsAtom_) {
            std::vector<Atom> targets{targetsAtom_, timestampAtom_};
            for (const auto& format : formats_) {
                targets.push_back(format.first);
            }
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets.data()), int(targets.size()));
            return true;
        }
        if (request.target == timestampAtom_) {
            long time = long(ownedSince_);
            XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&time), 1);
            return true;
        }
        auto format = std::find_if(formats_.begin(), formats_.end(),
                                   [&](const auto& f) { return f.first == request.target; });
        if (format == formats_.end()) {
            return false;
        }
        const std::string& bytes = format->second;
        // A value above incrementalAbove_ would not fit in one request, so it is sent with INCR.
        if (long(bytes.size()) > incrementalAbove_) {
            startTransfer(request.requestor, property, format->first, bytes);
            return true;
        }
        XChangeProperty(display_, request.requestor, property, format->first, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
        return true;
    }

    void startTransfer(Window requestor, Atom property, Atom type, const std::string& bytes) {
        // Watching the requestor's window is what lets serve see each chunk being deleted.
        XSelectInput(display_, requestor, PropertyChangeMask);
        long size = long(bytes.size());
        // The INCR property holds the total size as one 32-bit item; the requestor deleting it
        // asks for the first chunk.
        XChangeProperty(display_, requestor, property, incremental_, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        // Keyed by window and property, so several transfers can run at once; a repeated request
        // for the same pair starts that transfer over.
        transfers_[{requestor, property}] = Transfer{bytes, type, 0};
    }

    void continueTransfer(Window requestor, Atom property) {
        auto found = transfers_.find({requestor, property});
        if (found == transfers_.end()) {
            return;
        }
        Transfer& transfer = found->second;
        // Example: 150000 bytes go out as 65536, 65536 and 18928 bytes, then as a zero-length
        // chunk, after which the transfer is erased and the window is no longer watched.
        const std::size_t length =
            std::min<std::size_t>(incrementalChunk, transfer.bytes.size() - transfer.sent);
        XChangeProperty(display_, requestor, property, transfer.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(transfer.bytes.data()) +
                            transfer.sent,
                        int(length));
        XFlush(display_);
        if (length == 0) {
            XSelectInput(display_, requestor, NoEventMask);
            transfers_.erase(found);
        } else {
            transfer.sent += length;
        }
    }

    Display* display_;
    Window window_ = None;
    Atom clipboard_ = None;
    Atom targetsAtom_ = None;
    Atom timestampAtom_ = None;
    Atom incremental_ = None;
    Time ownedSince_ = CurrentTime;
    long incrementalAbove_ = 0;
    std::vector<std::pair<Atom, std::string>> formats_;
    std::map<std::pair<Window, Atom>, Transfer> transfers_;
};

// A requestor that vanishes mid-transfer or a display that closes must not kill the
// owner with Xlib's default handlers' messages; losing the display ends it quietly.
int ignoreProtocolError(Display*, XErrorEvent*) {
    return 0;
}
int endOnConnectionLoss(Display*) {
    _exit(0);
}

// Takes the clipboard on its own connection, confirms, and serves until it is lost.
void runOwner(const ClipboardOffer& offer, const std::function<bool()>& confirm) {
    // Both handlers are set before the display opens, so they also cover the connection attempt.
    XSetErrorHandler(ignoreProtocolError);
    XSetIOErrorHandler(endOnConnectionLoss);
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return;
    }
    ClipboardOwner owner(display.get(), offer);
    // confirm runs only after the server reports this window as the owner; a false answer ends the
    // owner without serving.
    if (!owner.takeOwnership() || !confirm()) {
        return;
    }
    owner.serve();
}

} // namespace

std::optional<std::vector<std::string>> readX11ClipboardFiles() {
    // Protocol errors while reading, for example from an owner that vanished, are ignored instead
    // of going to Xlib's default handler, which ends the program.
    XSetErrorHandler(ignoreProtocolError);
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return std::nullopt;
    }
    ClipboardReader reader(display.get());
    // No owner at all means an empty clipboard: an empty list, not a failure.
    if (!reader.hasOwner()) {
        return std::vector<std::string>{};
    }
    const auto targets = reader.offeredTargets();
    // Only an unanswered TARGETS request is a failure; a refused one gives an empty target list.
    if (!targets) {
        return std::nullopt;
    }
    // The fetch callback uses this same reader, so every conversion goes through the one
    // connection and window.
    return clipboardPaths(*targets, [&](std::string_view target) { return reader.fetch(target); });
}

bool offerX11Clipboard(const ClipboardOffer& offer) {
    // The offer is captured by reference for runOwner, and the ownership timeout is passed in
    // milliseconds.
    return startDetachedOwner(
        [&offer](const std::function<bool()>& confirm) { runOwner(offer, confirm); },
        std::chrono::duration_cast<std::chrono::milliseconds>(ownershipTimeout));
}

} // namespace modaro::picker
