#pragma once

#include "launcher/app/page_scripts.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace modaro::launcher {

// Picks the Chinese or the English text, as the interface language is at the call.
using Localizer =
    std::function<std::string(const std::string& chinese, const std::string& english)>;

// The workbench page as the imports call it.
class WorkbenchPage {
public:
    virtual ~WorkbenchPage() = default;
    // The outcome of an asynchronous call: the value it returned (none for
    // undefined), or the description of its failure.
    struct Outcome {
        bool succeeded = false;
        std::optional<nlohmann::json> value;
        std::string failure;
    };
    // Whether the workbench web view still exists.
    virtual bool exists() const = 0;
    // Evaluates a script; done gets its value, or none for an error or undefined.
    virtual void evaluate(const std::string& script,
                          std::function<void(std::optional<nlohmann::json>)> done) = 0;
    // Runs an asynchronous function body with its named arguments in the page's
    // world and main frame; done (may be empty) runs once the body has settled.
    virtual void callAsync(const AsyncCall& call, std::function<void(Outcome)> done) = 0;
};

// A file chooser as the imports describe it. Texts are already in the interface
// language.
struct FileChooserRequest {
    enum class Select { files, folders, filesAndFolders };
    std::string title;
    // Shown above the files, when not empty.
    std::string message;
    Select select = Select::files;
    bool multiple = false;
    bool createFolders = false;
    // The folder the chooser starts in; none for the platform's default.
    std::optional<std::string> startFolder;
    // When either list is not empty, only folders and the files matching one of
    // these (file name suffixes without the dot, any case; content types with
    // wildcards such as "image/*") are shown.
    std::vector<std::string> suffixes;
    std::vector<std::string> contentTypes;
    std::string acceptLabel;
    std::string cancelLabel;
};

// Return pressed in a file chooser with several items selected: the chooser itself
// would hand over only the item under the keyboard focus, so the whole selection is
// taken, as its accept button takes it. With one item or none, or while a text field
// has the focus (a typed location), the chooser handles the key itself: it opens a
// folder or takes the one file.
bool returnTakesWholeSelection(std::size_t selected, bool typingText);

// A question with buttons. The response of the first button is 1000, the second's
// 1001 and so on; closing it any other way gives another number.
struct Question {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
};

// Sheets on the workbench window: modal, in front of it, one at a time. Every
// done runs exactly once on the main thread, also when the window goes away with
// the sheet (then as a cancel).
class ImportDialogs {
public:
    virtual ~ImportDialogs() = default;
    virtual bool hasMainWindow() const = 0;
    // A sheet of this application is open on the workbench window.
    virtual bool hasAttachedSheet() const = 0;
    virtual void presentMainWindow() = 0;
    // The chosen paths in the chooser's order, or none when it was not confirmed.
    virtual void chooseFiles(const FileChooserRequest& request,
                             std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    virtual void ask(const Question& question, std::function<void(int response)> done) = 0;
    virtual void alert(const std::string& message, const std::string& informative,
                       const std::string& buttonLabel, std::function<void()> dismissed) = 0;
};

// A weak handle for completions: once the owner is gone they do nothing.
class Liveness {
public:
    std::weak_ptr<bool> token() const { return alive_; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace modaro::launcher
