#pragma once

#include <string>

namespace modaro::picker {

// "read": prints the clipboard's files as a path list. "write": puts the files of the path
// list on standard input on the clipboard. False for any other action and on any failure;
// a rejected input leaves the clipboard untouched.
bool runPhotoClipboard(const std::string& action);

} // namespace modaro::picker
