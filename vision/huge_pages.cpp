#include "vision/huge_pages.hpp"

#include <sstream>

namespace modaro::vision {

namespace {

const std::string hugePagesTunable = "glibc.malloc.hugetlb";

} // namespace

bool wantsHugePages(CommandWord word) {
    // "faces" runs three small models: it gains less than the second start costs.
    return word != CommandWord::faces;
}

std::optional<std::string> tunablesWithHugePages(const char* current) {
    const std::string settings = current ? current : "";
    std::istringstream entries(settings);
    for (std::string entry; std::getline(entries, entry, ':');) {
        if (entry.substr(0, entry.find('=')) == hugePagesTunable) {
            return std::nullopt;
        }
    }
    return (settings.empty() ? "" : settings + ":") + hugePagesTunable + "=1";
}

} // namespace modaro::vision
