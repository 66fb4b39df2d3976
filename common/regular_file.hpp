#pragma once

#include <string>

namespace modaro {

// Whether a path names a regular file (after symbolic links). Readers refuse anything else
// before opening it: a named pipe would block the reader until a writer comes, a device
// would be read without end.
bool isRegularFile(const std::string& path);

} // namespace modaro
