// Scripted stand-ins for the volumes, the workbench page and the sheets, for the
// camera card and picker tests: each records what it was asked and holds the
// completion until the test answers it.
#pragma once

#include "launcher/cards/import_ports.hpp"
#include "launcher/cards/volumes.hpp"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace modaro::launcher::testing {

// Recording implementations of VolumeSource, WorkbenchPage and ImportDialogs, plus a localizer,
// for driving card and picker tests by hand. FakeVolumes answers from its volumes list and calls
// the handlers given to watch when a test mounts or unmounts a volume. ScriptedPage logs each
// script and call and queues completions first in, first out, so answerEvaluation and finishCall
// answer the oldest one. ScriptedDialogs keeps one pending completion per sheet kind and reports a
// sheet attached while any completion is held.
class FakeVolumes : public VolumeSource {
public:
    // Roots in enumeration order, with their flags; hidden ones are not enumerated.
    struct Volume {
        std::string root;
        VolumeFlags flags;
        bool hidden = false;
        bool readable = true;
    };
    std::vector<Volume> volumes;
    std::function<void(const std::string&)> mountedHandler, unmountedHandler;

    std::vector<std::string> visibleVolumes() override {
        std::vector<std::string> roots;
        for (const auto& v : volumes) {
            if (!v.hidden) {
                roots.push_back(v.root);
            }
        }
        return roots;
    }
    // The first volume with that root decides; an unknown or unreadable root gives nullopt.
    std::optional<VolumeFlags> flags(const std::string& root) override {
        for (const auto& v : volumes) {
            if (v.root == root) {
                return v.readable ? std::optional(v.flags) : std::nullopt;
            }
        }
        return std::nullopt;
    }
    void watch(std::function<void(const std::string&)> mounted,
               std::function<void(const std::string&)> unmounted) override {
        mountedHandler = std::move(mounted);
        unmountedHandler = std::move(unmounted);
    }
    // Appends before notifying, so the mounted handler already finds the new root listed.
    void mount(Volume volume) {
        volumes.push_back(volume);
        if (mountedHandler) {
            mountedHandler(volume.root);
        }
    }
    // Removes every entry with that root before notifying, and notifies even when none matched.
    void unmount(const std::string& root) {
        std::erase_if(volumes, [&](const Volume& v) { return v.root == root; });
        if (unmountedHandler) {
            unmountedHandler(root);
        }
    }
};

class ScriptedPage : public WorkbenchPage {
public:
    bool present = true;
    std::vector<std::string> evaluated;
    std::deque<std::function<void(std::optional<nlohmann::json>)>> pendingEvaluations;
    std::vector<AsyncCall> calls;
    std::deque<std::function<void(Outcome)>> pendingCalls;

    bool exists() const override { return present; }
    void evaluate(const std::string& script,
                  std::function<void(std::optional<nlohmann::json>)> done) override {
        evaluated.push_back(script);
        pendingEvaluations.push_back(std::move(done));
    }
    // A call without a completion is logged but queues nothing, so finishCall only answers callers
    // that asked for an outcome.
    void callAsync(const AsyncCall& call, std::function<void(Outcome)> done) override {
        calls.push_back(call);
        if (done) {
            pendingCalls.push_back(std::move(done));
        }
    }
    // Needs at least one pending evaluation; it answers the oldest.
    void answerEvaluation(std::optional<nlohmann::json> value) {
        auto done = std::move(pendingEvaluations.front());
        pendingEvaluations.pop_front();
        done(std::move(value));
    }
    void finishCall(Outcome outcome) {
        auto done = std::move(pendingCalls.front());
        pendingCalls.pop_front();
        done(std::move(outcome));
    }
};

class ScriptedDialogs : public ImportDialogs {
public:
    bool mainWindow = true;
    // A sheet opened by someone else (another feature's dialog).
    bool otherSheet = false;
    int presented = 0;
    std::vector<FileChooserRequest> choosers;
    std::vector<Question> questions;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::function<void(std::optional<std::vector<std::string>>)> openChooser;
    std::function<void(int)> openQuestion;
    std::function<void()> openAlert;

    bool hasMainWindow() const override { return mainWindow; }
    // True while any completion is held or otherSheet is set, so an open chooser, question or
    // alert blocks another sheet.
    bool hasAttachedSheet() const override {
        return otherSheet || openChooser || openQuestion || openAlert;
    }
    void presentMainWindow() override { ++presented; }
    void chooseFiles(const FileChooserRequest& request,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        choosers.push_back(request);
        openChooser = std::move(done);
    }
    void ask(const Question& question, std::function<void(int)> done) override {
        questions.push_back(question);
        openQuestion = std::move(done);
    }
    void alert(const std::string& message, const std::string& informative, const std::string&,
               std::function<void()> dismissed) override {
        alerts.emplace_back(message, informative);
        openAlert = std::move(dismissed);
    }
    // Each closes its sheet first, as the real one is gone when its completion runs.
    void closeChooser(std::optional<std::vector<std::string>> paths) {
        // std::exchange clears the slot before calling, so hasAttachedSheet is false inside the
        // completion, and a completion that opens the same kind of sheet keeps the new one.
        std::exchange(openChooser, nullptr)(std::move(paths));
    }
    void answerQuestion(int response) { std::exchange(openQuestion, nullptr)(response); }
    void dismissAlert() { std::exchange(openAlert, nullptr)(); }
};

// Captures the bool by reference, so flipping the test's flag changes later answers; the bool must
// outlive the localizer.
inline Localizer localizerFor(const bool& english) {
    return [&english](const std::string& chinese, const std::string& en) {
        return english ? en : chinese;
    };
}

} // namespace modaro::launcher::testing
