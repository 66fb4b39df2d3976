/*
 * stat follows symbolic links; any failure of stat counts as not a regular file.
 */
#include "common/regular_file.hpp"

#include <sys/stat.h>

namespace modaro {

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace modaro
