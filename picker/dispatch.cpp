/*
 * Turns the command-line arguments into one mode: three option words each need their exact count;
 * otherwise one to three arguments become the chooser's title, message and initial folder.
 */
#include "picker/dispatch.hpp"

namespace modaro::picker {

Mode dispatch(const std::vector<std::string>& arguments) {
    const auto count = arguments.size();
    if (count == 3 && arguments[0] == "--logo-pdf") {
        return LogoMode{arguments[1], arguments[2]};
    }
    if (count == 2 && arguments[0] == "--pink-folder-icon") {
        return FolderIconMode{arguments[1]};
    }
    if (count == 2 && arguments[0] == "--photo-clipboard") {
        return ClipboardMode{arguments[1]};
    }
    // So "--logo-pdf a" (two arguments) becomes a chooser titled "--logo-pdf" with message "a".
    if (count == 0 || count > 3) {
        return UsageError{};
    }
    ChooserMode chooser{arguments[0], "", ""};
    if (count >= 2) {
        chooser.message = arguments[1];
    }
    if (count == 3) {
        chooser.initialFolder = arguments[2];
    }
    return chooser;
}

} // namespace modaro::picker
