/*
 * Runs the page's single-folder chooser and answers its Reply once. folderPurposeTexts picks the
 * title and message for a purpose word, and usableInitialFolder filters the starting folder.
 * chooseProjectFolder refuses at once when there is no main window or a sheet is attached, or when
 * the purpose is unknown. Otherwise it builds a FileChooserRequest, brings the main window forward
 * and gives chooseFiles a callback. That callback answers with the chosen path, null or an error,
 * and then resumes camera card offers only if this chooser still exists.
 */
#include "launcher/bridge/project_folder_chooser.hpp"

#include <filesystem>
#include <memory>

namespace modaro::launcher {

std::optional<FolderPurposeTexts> folderPurposeTexts(const std::string& purpose) {
    if (purpose == "save-project") {
        return FolderPurposeTexts{
            "选择项目存放位置", "Choose a Project Location",
            "请选择一个现有文件夹。衣境会在其中自动创建项目文件夹。",
            "Select an existing folder. Modaro will create the project folder inside it."};
    }
    if (purpose == "open-project") {
        return FolderPurposeTexts{"选择要打开的衣境项目文件夹", "Choose a Modaro Project Folder",
                                  "", ""};
    }
    if (purpose == "import") {
        return FolderPurposeTexts{"选择照片所在的文件夹", "Choose a Photo Folder", "", ""};
    }
    return std::nullopt;
}

// For example, "photos" (relative) and "" give none. "/home/a" is kept only if it is an existing
// directory.
std::optional<std::string> usableInitialFolder(const std::optional<std::string>& initial) {
    if (!initial || initial->empty() || initial->front() != '/') {
        return std::nullopt;
    }
    std::error_code error;
    // A read error counts as not a folder.
    if (!std::filesystem::is_directory(*initial, error) || error) {
        return std::nullopt;
    }
    return initial;
}

namespace {

// nlohmann's dump throws type_error on a string that is not valid UTF-8, so a dump that succeeds
// proves the text is valid.
bool isValidUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

} // namespace

void ProjectFolderChooser::chooseProjectFolder(const std::string& purpose,
                                               const std::optional<std::string>& initial,
                                               Reply reply) {
    // Asked before the purpose is looked at.
    if (!dialogs_.hasMainWindow() || dialogs_.hasAttachedSheet()) {
        reply.error(localized_("请先关闭当前系统窗口，再选择文件夹。",
                               "Close the current system dialog before choosing a folder."));
        return;
    }
    auto texts = folderPurposeTexts(purpose);
    if (!texts) {
        reply.error(localized_("未知的文件夹选择操作。", "Unknown folder selection."));
        return;
    }
    FileChooserRequest request;
    request.title = localized_(texts->titleChinese, texts->titleEnglish);
    request.message = localized_(texts->messageChinese, texts->messageEnglish);
    request.select = FileChooserRequest::Select::folders;
    request.multiple = false;
    // The service creates the project folder itself, inside the chosen one.
    request.createFolders = false;
    request.startFolder = usableInitialFolder(initial);
    request.acceptLabel = localized_("选择", "Choose");
    request.cancelLabel = localized_("取消", "Cancel");
    dialogs_.presentMainWindow();
    // The Reply lives in a shared_ptr, so the callback can be copied while every copy shares the
    // one Reply it answers.
    auto held = std::make_shared<Reply>(std::move(reply));
    std::string notText = localized_("所选文件夹的路径不是有效的 UTF-8 文本。",
                                     "The chosen folder's path is not valid UTF-8 text.");
    dialogs_.chooseFiles(request, [this, held, notText, token = liveness_.token()](
                                      std::optional<std::vector<std::string>> chosen) {
        // Only the first path is read, since multiple is false. A valid path gives {"path": p}, a
        // path that is not UTF-8 gives the error, and a cancel (none or empty) gives {"path":
        // null}.
        if (chosen && !chosen->empty() && isValidUtf8(chosen->front())) {
            held->value({{"path", chosen->front()}});
        } else if (chosen && !chosen->empty()) {
            held->error(notText);
        } else {
            held->value({{"path", nullptr}});
        }
        // The Reply has already been answered above. The liveness token only guards the use of
        // this, so a chooser destroyed while the dialog was open skips the resume.
        if (token.lock()) {
            resumeCardOffers_();
        }
    });
}

} // namespace modaro::launcher
