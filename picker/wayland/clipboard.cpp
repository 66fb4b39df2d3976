#include "picker/wayland/clipboard.hpp"

#include "common/gobject_ptr.hpp"
#include "picker/file_uris.hpp"

#include <algorithm>
#include <gio/gio.h>
#include <sstream>

namespace modaro::picker {

namespace {

constexpr guint toolTimeoutSeconds = 5;

struct ToolResult {
    bool succeeded = false;
    std::string output;
};

struct PendingRun {
    GMainLoop* loop = nullptr;
    GBytes* output = nullptr;
    bool finished = false;
};

// Runs a clipboard tool with input, giving up (and killing it) after a few seconds: a
// clipboard owner that never answers must not hang the caller.
ToolResult runTool(const std::vector<const char*>& argv, const std::string& input,
                   bool captureOutput = true) {
    std::vector<const char*> terminated(argv);
    terminated.push_back(nullptr);
    GError* rawError = nullptr;
    auto process = GObjectPtr<GSubprocess>::adopt(g_subprocess_newv(
        terminated.data(),
        // wl-copy leaves a child serving the selection: it must not hold a pipe we wait on.
        GSubprocessFlags(
            G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE |
            (captureOutput ? G_SUBPROCESS_FLAGS_STDOUT_PIPE : G_SUBPROCESS_FLAGS_STDOUT_SILENCE)),
        &rawError));
    GErrorPtr error(rawError);
    if (!process) {
        return {};
    }
    auto stdinBytes = g_bytes_new(input.data(), input.size());
    auto* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    PendingRun pending{g_main_loop_new(context, FALSE)};
    auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    g_subprocess_communicate_async(
        process.get(), stdinBytes, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* run = static_cast<PendingRun*>(data);
            g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &run->output, nullptr,
                                            nullptr);
            run->finished = true;
            g_main_loop_quit(run->loop);
        },
        &pending);
    GSource* timer = g_timeout_source_new_seconds(toolTimeoutSeconds);
    g_source_set_callback(
        timer, [](gpointer data) { return g_cancellable_cancel(G_CANCELLABLE(data)), FALSE; },
        cancellable.get(), nullptr);
    g_source_attach(timer, context);
    g_main_loop_run(pending.loop);
    if (!pending.finished) {
        g_main_loop_run(pending.loop);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    ToolResult result;
    if (g_cancellable_is_cancelled(cancellable.get())) {
        g_subprocess_force_exit(process.get());
    } else if (g_subprocess_wait(process.get(), nullptr, nullptr)) {
        result.succeeded = g_subprocess_get_if_exited(process.get()) &&
                           g_subprocess_get_exit_status(process.get()) == 0;
    }
    if (pending.output) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(pending.output, &size));
        result.output.assign(data ? data : "", size);
        g_bytes_unref(pending.output);
    }
    g_bytes_unref(stdinBytes);
    g_main_loop_unref(pending.loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

std::vector<std::string> offeredTypes() {
    auto listed = runTool({"wl-paste", "--list-types"}, "");
    std::vector<std::string> types;
    if (!listed.succeeded) {
        return types;
    }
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
    if (!GCharPtr(g_find_program_in_path("wl-paste"))) {
        return std::nullopt;
    }
    return clipboardPaths(offeredTypes(), [](std::string_view type) -> std::optional<std::string> {
        const std::string name(type);
        auto pasted = runTool({"wl-paste", "--no-newline", "--type", name.c_str()}, "");
        return pasted.succeeded ? std::optional(pasted.output) : std::nullopt;
    });
}

bool offerWaylandClipboard(const ClipboardOffer& offer) {
    auto uriList = std::find_if(offer.begin(), offer.end(),
                                [](const auto& format) { return format.first == uriListTarget; });
    if (uriList == offer.end()) {
        return false;
    }
    const std::string type(uriListTarget);
    if (!runTool({"wl-copy", "--type", type.c_str()}, uriList->second, false).succeeded) {
        return false;
    }
    const auto types = offeredTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace modaro::picker
