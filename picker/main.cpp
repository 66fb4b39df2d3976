// ModaroPicker: one native desktop service per run for the workbench service.
#include "picker/dispatch.hpp"
#include "picker/gtk/folder_chooser.hpp"
#include "picker/gtk/folder_icon.hpp"
#include "picker/photo_clipboard.hpp"
#include "picker/poppler/logo_raster.hpp"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace modaro::picker {
namespace {

// The tool reports through its exit status alone; libraries (poppler on a damaged file,
// GTK without a theme) would otherwise print their own complaints.
void silenceLibraryMessages() {
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        dup2(devNull, STDERR_FILENO);
        close(devNull);
    }
}

int run(const Mode& mode) {
    if (std::holds_alternative<UsageError>(mode)) {
        std::fputs(usageLine.data(), stderr);
        return exitUsage;
    }
    silenceLibraryMessages();
    if (auto* logo = std::get_if<LogoMode>(&mode)) {
        return rasterizeLogoPDF(logo->pdfPath, logo->pngPath) ? exitOk : exitDataError;
    }
    if (auto* icon = std::get_if<FolderIconMode>(&mode)) {
        return setPinkFolderIcon(icon->folderPath) ? exitOk : exitCannotCreate;
    }
    if (auto* clipboard = std::get_if<ClipboardMode>(&mode)) {
        return runPhotoClipboard(clipboard->action) ? exitOk : exitDataError;
    }
    const auto& chooser = std::get<ChooserMode>(mode);
    if (auto folder = chooseFolder(chooser.title, chooser.message, chooser.initialFolder)) {
        std::fwrite(folder->data(), 1, folder->size(), stdout);
        std::fputc('\n', stdout);
    }
    return exitOk;
}

} // namespace
} // namespace modaro::picker

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const int status = modaro::picker::run(modaro::picker::dispatch(arguments));
    std::fflush(stdout);
    return status;
}
