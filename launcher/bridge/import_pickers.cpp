/*
 * Serves the page's request to pick photos or folders for import. importRequestFrom checks the
 * message body, a file chooser opens on the main window, and the chosen paths go back to the page
 * through importHandOver's asynchronous call. The chooser's callback holds a liveness token, so an
 * answer arriving after this object is gone does nothing; a cancelled or empty choice resumes the
 * card offers instead.
 */
#include "launcher/bridge/import_pickers.hpp"

#include "launcher/cards/photo_types.hpp"

namespace modaro::launcher {
namespace {

std::optional<std::string> stringAt(const nlohmann::json& body, const char* key) {
    // A body that is not an object, or a key that is missing or not a string, gives none.
    if (!body.is_object()) {
        return std::nullopt;
    }
    auto found = body.find(key);
    if (found == body.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

} // namespace

std::optional<ImportRequest> importRequestFrom(const nlohmann::json& body) {
    auto category = stringAt(body, "category");
    // The accepted words are compared exactly, so "Look" is rejected.
    if (!category || (*category != "look" && *category != "makeup" && *category != "mixed")) {
        return std::nullopt;
    }
    auto page = stringAt(body, "page");
    if (!page || (*page != "intake" && *page != "print")) {
        return std::nullopt;
    }
    auto project = stringAt(body, "project");
    if (!project) {
        return std::nullopt;
    }
    // skipAutomatic is true only for the string "1"; a JSON true or the number 1 is not a string
    // and reads as false.
    return ImportRequest{*category, *page, *project, stringAt(body, "skip_automatic") == "1"};
}

std::optional<AsyncCall> importHandOver(const std::vector<std::string>& paths,
                                        const ImportRequest& request) {
    // The body awaits the page's import function and then returns true; the six names in the
    // argument list are the ones the body refers to.
    return asyncCall("await window.modaroImportLocalSelection(paths, category, folders, page, "
                     "project, skipAutomatic); return true",
                     {{"paths", paths},
                      {"category", request.category},
                      {"folders", false},
                      {"page", request.page},
                      {"project", request.project},
                      {"skipAutomatic", request.skipAutomatic}});
}

void ImportPickers::pickImportItems(const nlohmann::json& body, bool folders) {
    // No chooser opens without a main window, or while another sheet is attached to it.
    if (!dialogs_.hasMainWindow() || dialogs_.hasAttachedSheet()) {
        return;
    }
    auto request = importRequestFrom(body);
    if (!request) {
        return;
    }
    FileChooserRequest chooser;
    chooser.title = localized_("选择照片和文件夹", "Choose Photos and Folders");
    chooser.select = FileChooserRequest::Select::filesAndFolders;
    chooser.multiple = true;
    if (!folders) {
        // Only the photos variant limits files to photo extensions; both variants still let the
        // user choose files and folders.
        chooser.suffixes = photoExtensions();
    }
    chooser.acceptLabel = localized_("选择", "Choose");
    chooser.cancelLabel = localized_("取消", "Cancel");
    // The request is captured by value, and the token is checked first because this object may be
    // gone by the time the chooser answers.
    dialogs_.chooseFiles(chooser, [this, token = liveness_.token(), request = *request](
                                      std::optional<std::vector<std::string>> paths) {
        if (!token.lock()) {
            return;
        }
        if (!paths || paths->empty()) {
            resumeCardOffers_();
            return;
        }
        // The page's outcome is not waited for; the card queue is not resumed here.
        if (auto call = importHandOver(*paths, request)) {
            page_.callAsync(*call, nullptr);
        }
    });
}

} // namespace modaro::launcher
