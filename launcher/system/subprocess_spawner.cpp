/*
 * Starts the service through a GSubprocessLauncher with the command's working folder, only its
 * listed environment, and stdout and stderr both on duplicates of the log descriptor. The child's
 * state lives in a shared ChildState. The returned handle reads running from it, while a heap
 * shared_ptr handed to the asynchronous wait keeps it alive until childEnded clears running and
 * reports the status.
 */
#include "launcher/system/subprocess_spawner.hpp"

#include "common/gobject_ptr.hpp"

#include <gio/gio.h>
#include <memory>
#include <unistd.h>

namespace modaro::launcher {
namespace {

// Shared between the child handle the launcher keeps and the exit watch, which may
// outlive it; the watch only flips the flag and reports the status.
struct ChildState {
    GObjectPtr<GSubprocess> process;
    // True from spawn until the wait completes; read by isRunning.
    bool running = true;
    std::function<void(int)> onExit;
};

class Subprocess final : public ChildProcess {
public:
    explicit Subprocess(std::shared_ptr<ChildState> state) : state_(std::move(state)) {}
    bool isRunning() const override { return state_->running; }

private:
    std::shared_ptr<ChildState> state_;
};

// The exit code for a normal exit, the signal number for a child killed by a signal (SIGTERM gives
// 15), otherwise -1.
int exitStatus(GSubprocess* process) {
    if (g_subprocess_get_if_exited(process)) {
        return g_subprocess_get_exit_status(process);
    }
    if (g_subprocess_get_if_signaled(process)) {
        return g_subprocess_get_term_sig(process);
    }
    return -1;
}

void childEnded(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<ChildState>> state(
        static_cast<std::shared_ptr<ChildState>*>(data));
    // The wait's error is ignored; the status is read from the process either way.
    g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
    (*state)->running = false;
    (*state)->onExit(exitStatus(G_SUBPROCESS(source)));
}

// These entries replace the child's whole environment, so nothing else from this process reaches
// it.
std::vector<std::string> environmentEntries(const Environment& environment) {
    std::vector<std::string> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

std::vector<const char*> cStrings(const std::vector<std::string>& strings) {
    std::vector<const char*> pointers;
    for (const auto& text : strings) {
        pointers.push_back(text.c_str());
    }
    // Adds the terminating null that GLib's string vectors need; the pointers stay valid only
    // while strings lives and is not changed.
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::variant<std::unique_ptr<ChildProcess>, std::string>
SubprocessSpawner::spawn(const ServiceCommand& command, int outputFd,
                         std::function<void(int)> onExit) {
    auto launcher =
        GObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_set_cwd(launcher.get(), command.workingFolder.c_str());
    auto environment = environmentEntries(command.environment);
    auto environ = cStrings(environment);
    g_subprocess_launcher_set_environ(launcher.get(), const_cast<gchar**>(environ.data()));
    // The launcher takes ownership of the descriptors it is given; the caller keeps its own.
    g_subprocess_launcher_take_stdout_fd(launcher.get(), dup(outputFd));
    g_subprocess_launcher_take_stderr_fd(launcher.get(), dup(outputFd));

    std::vector<std::string> argv{command.executable.string()};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    auto args = cStrings(argv);
    GError* rawError = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher.get(), args.data(), &rawError);
    if (!process) {
        GErrorPtr error(rawError);
        // The GLib error text becomes the failure alternative of the result.
        return std::string(error->message);
    }
    auto state = std::make_shared<ChildState>();
    state->process = GObjectPtr<GSubprocess>::adopt(process);
    state->onExit = std::move(onExit);
    // No cancellable is passed, so the wait runs until the child exits even after the handle is
    // dropped.
    g_subprocess_wait_async(process, nullptr, childEnded, new std::shared_ptr<ChildState>(state));
    return std::make_unique<Subprocess>(state);
}

} // namespace modaro::launcher
