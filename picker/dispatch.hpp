#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace modaro::picker {

// Exit statuses of the tool (BSD sysexits names).
enum ExitStatus : int {
    exitOk = 0,
    exitUsage = 64,
    exitDataError = 65,
    exitCannotCreate = 73,
};

inline constexpr std::string_view usageLine =
    "Usage: ModaroPicker <title> [message] [initial-folder]\n";

struct LogoMode {
    std::string pdfPath;
    std::string pngPath;
};
struct FolderIconMode {
    std::string folderPath;
};
struct ClipboardMode {
    std::string action;
};
struct UsageError {};
struct ChooserMode {
    std::string title;
    std::string message;
    std::string initialFolder;
};

using Mode = std::variant<LogoMode, FolderIconMode, ClipboardMode, UsageError, ChooserMode>;

// The arguments exclude the program name. Option words only count with their exact
// argument count; otherwise they fall through to the chooser as its title.
Mode dispatch(const std::vector<std::string>& arguments);

} // namespace modaro::picker
