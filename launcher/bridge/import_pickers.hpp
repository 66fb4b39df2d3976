#pragma once

#include "launcher/cards/import_ports.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace modaro::launcher {

// What the page asks an import picker for.
struct ImportRequest {
    std::string category; // "look", "makeup" or "mixed"
    std::string page;     // "intake" or "print"
    std::string project;  // passed through unchanged, also empty
    bool skipAutomatic = false;
};

// The request in a picker message's body; none when a required value is missing,
// not a string, or not one of its accepted words (compared exactly).
std::optional<ImportRequest> importRequestFrom(const nlohmann::json& body);

// The hand-over of chosen items to the page, with its six named arguments.
std::optional<AsyncCall> importHandOver(const std::vector<std::string>& paths,
                                        const ImportRequest& request);

// The photos and folders pickers of the workbench page. Requests that cannot be
// served end silently; a cancelled picker lets the next camera card offer start.
class ImportPickers {
public:
    ImportPickers(ImportDialogs& dialogs, WorkbenchPage& page, Localizer localized,
                  std::function<void()> resumeCardOffers)
        : dialogs_(dialogs), page_(page), localized_(std::move(localized)),
          resumeCardOffers_(std::move(resumeCardOffers)) {}

    // folders: the folders variant (no file type list); otherwise the photos variant.
    void pickImportItems(const nlohmann::json& body, bool folders);

private:
    ImportDialogs& dialogs_;
    WorkbenchPage& page_;
    Localizer localized_;
    std::function<void()> resumeCardOffers_;
    Liveness liveness_;
};

} // namespace modaro::launcher
