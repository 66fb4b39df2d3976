/*
 * Reads and offers file lists on the Wayland clipboard. Reading runs wl-paste through runTool,
 * first to list the offered types and then once for each type clipboardPaths asks for; each run is
 * cut off after five seconds. Offering hands the selection to a detached owner process, which must
 * confirm within ten seconds.
 */
#include "picker/wayland/clipboard.hpp"

#include "common/gobject_ptr.hpp"
#include "picker/file_uris.hpp"
#include "picker/posix/detached_owner.hpp"
#include "picker/wayland/selection_owner.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gio/gio.h>
#include <sstream>

namespace modaro::picker {

namespace {

constexpr guint toolTimeoutSeconds = 5;
constexpr std::chrono::milliseconds ownershipTimeout{10000};

struct ToolResult {
    bool succeeded = false;
    bool timedOut = false; // or could not be started
    std::string output;
};

// Shared with the completion callback. finished tells a real completion apart from the loop
// returning for any other reason.
struct PendingRun {
    GMainLoop* loop = nullptr;
    GBytes* output = nullptr;
    bool finished = false;
};

// Runs a clipboard tool with input, giving up (and killing it) after a few seconds: a
// clipboard owner that never answers must not hang the caller.
ToolResult runTool(const std::vector<const char*>& argv, const std::string& input) {
    std::vector<const char*> terminated(argv);
    terminated.push_back(nullptr);
    GError* rawError = nullptr;
    auto process = GObjectPtr<GSubprocess>::adopt(g_subprocess_newv(
        terminated.data(),
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                         G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        &rawError));
    GErrorPtr error(rawError);
    if (!process) {
        // A tool that cannot be started is reported as timed out, so callers treat it as
        // unreachable rather than as an empty answer.
        return {.timedOut = true};
    }
    const GBytesPtr stdinBytes(g_bytes_new(input.data(), input.size()));
    // A private context pushed as thread default keeps the async callback and the timer off any
    // loop the caller runs.
    auto* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    PendingRun pending{g_main_loop_new(context, FALSE)};
    auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    g_subprocess_communicate_async(
        process.get(), stdinBytes.get(), cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* run = static_cast<PendingRun*>(data);
            g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &run->output, nullptr,
                                            nullptr);
            run->finished = true;
            g_main_loop_quit(run->loop);
        },
        &pending);
    // When the timer fires it only cancels; the pending communicate call then completes as
    // cancelled, and its callback quits the loop.
    GSource* timer = g_timeout_source_new_seconds(toolTimeoutSeconds);
    g_source_set_callback(
        timer, [](gpointer data) { return g_cancellable_cancel(G_CANCELLABLE(data)), FALSE; },
        cancellable.get(), nullptr);
    g_source_attach(timer, context);
    g_main_loop_run(pending.loop);
    // If the loop returned before the callback ran, a second run waits for it, so pending is not
    // left in use.
    if (!pending.finished) {
        g_main_loop_run(pending.loop);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    ToolResult result;
    // A cancelled run is killed, and its exit status is not waited for.
    if (g_cancellable_is_cancelled(cancellable.get())) {
        g_subprocess_force_exit(process.get());
        result.timedOut = true;
    } else if (g_subprocess_wait(process.get(), nullptr, nullptr)) {
        result.succeeded = g_subprocess_get_if_exited(process.get()) &&
                           g_subprocess_get_exit_status(process.get()) == 0;
    }
    // The GBytes handed over by the callback is adopted here and released at the end of this
    // scope.
    if (const GBytesPtr output{pending.output}) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(output.get(), &size));
        result.output.assign(data ? data : "", size);
    }
    g_main_loop_unref(pending.loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

// The types on the clipboard; none when wl-paste fails or does not answer. wl-paste
// also fails on an empty clipboard, so a failure only counts once the compositor is known
// to be reachable.
std::optional<std::vector<std::string>> offeredTypes() {
    auto listed = runTool({"wl-paste", "--list-types"}, "");
    if (!listed.succeeded) {
        // A failure without a time-out is taken as an empty clipboard; the caller only gets here
        // after checking that the compositor is reachable.
        return listed.timedOut ? std::nullopt : std::optional(std::vector<std::string>{});
    }
    std::vector<std::string> types;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            types.push_back(line);
        }
    }
    return types;
}

} // namespace

std::optional<std::vector<std::string>> readWaylandClipboardFiles() {
    // Without wl-paste or a reachable compositor, the result is nothing rather than an empty list.
    if (!GCharPtr(g_find_program_in_path("wl-paste")) || !waylandCompositorReachable()) {
        return std::nullopt;
    }
    const auto types = offeredTypes();
    if (!types) {
        return std::nullopt;
    }
    return clipboardPaths(*types, [](std::string_view type) {
        const std::string name(type);
        auto pasted = runTool({"wl-paste", "--no-newline", "--type", name.c_str()}, "");
        // A frozen owner never finishes writing: wl-paste is stopped at the time limit.
        if (pasted.timedOut) {
            return Fetched::failure();
        }
        // A type that wl-paste will not give counts as a refusal, so clipboardPaths moves on to
        // the next form.
        return pasted.succeeded ? Fetched::of(std::move(pasted.output)) : Fetched::refusal();
    });
}

bool offerWaylandClipboard(const ClipboardOffer& offer) {
    // The offer is captured by reference. The owner runs in the forked child, which has its own
    // copy of this memory, so the reference stays valid there.
    return startDetachedOwner(
        [&offer](const std::function<bool()>& confirm) { ownWaylandSelection(offer, confirm); },
        ownershipTimeout);
}

} // namespace modaro::picker
