#pragma once

#include "launcher/bridge/message_router.hpp"
#include "launcher/cards/import_ports.hpp"

#include <functional>
#include <optional>
#include <string>

namespace modaro::launcher {

// The chooser's title and message for one purpose, in both languages.
struct FolderPurposeTexts {
    const char* titleChinese;
    const char* titleEnglish;
    // Empty when the purpose shows no message.
    const char* messageChinese;
    const char* messageEnglish;
};
// "save-project", "open-project" or "import"; none for any other purpose.
std::optional<FolderPurposeTexts> folderPurposeTexts(const std::string& purpose);

// The starting folder: "initial" when it is an absolute path of an existing folder.
std::optional<std::string> usableInitialFolder(const std::optional<std::string>& initial);

// The page's folder chooser. Every request is answered exactly once: an error at
// once, or {"path": folder or null} when the chooser closes. Each answer after a
// chooser lets the next camera card offer start.
class ProjectFolderChooser {
public:
    ProjectFolderChooser(ImportDialogs& dialogs, Localizer localized,
                         std::function<void()> resumeCardOffers)
        : dialogs_(dialogs), localized_(std::move(localized)),
          resumeCardOffers_(std::move(resumeCardOffers)) {}

    void chooseProjectFolder(const std::string& purpose, const std::optional<std::string>& initial,
                             Reply reply);

private:
    ImportDialogs& dialogs_;
    Localizer localized_;
    std::function<void()> resumeCardOffers_;
    Liveness liveness_;
};

} // namespace modaro::launcher
