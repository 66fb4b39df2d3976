/*
 * Decides where the folder chooser opens, and whether a chosen path can be printed back as one
 * output line or must be refused with the note in the user's language.
 */
#include "picker/start_folder.hpp"

namespace modaro::picker {

std::optional<std::string> chooserStartFolder(const std::string& initial, PathKind kind,
                                              const std::string& home) {
    if (initial.empty()) {
        return std::nullopt;
    }
    switch (kind) {
    case PathKind::folder:
        return initial;
    case PathKind::file: {
        const auto slash = initial.find_last_of('/');
        if (slash == std::string::npos) {
            return std::string("."); // a file in the working folder
        }
        // A file directly under the root, such as "/vmlinuz", has its slash at index 0, so it
        // opens at "/" rather than at an empty prefix.
        return slash == 0 ? std::string("/") : initial.substr(0, slash);
    }
    case PathKind::missing:
        break;
    }
    return home;
}

bool printableAsOneLine(const std::string& path) {
    return path.find('\n') == std::string::npos;
}

std::string lineBreakRefusal(bool chinese) {
    return chinese ? "此文件夹的名称含有换行符，无法使用。请选择其他文件夹，或先重命名。"
                   : "This folder's name contains a line break and cannot be used. Choose "
                     "another folder or rename it first.";
}

} // namespace modaro::picker
