#pragma once

#include "vision/command_line.hpp"

#include <optional>
#include <string>

namespace modaro::vision {

// With transparent huge pages the models' large tensors and weights take about a fifth
// less time (fewer page faults and TLB misses). glibc's allocator uses them only when told
// so by GLIBC_TUNABLES at start, so the program starts itself once more with the setting;
// that costs about a tenth of a second, which only the commands with large models repay.
bool wantsHugePages(CommandWord word);

// GLIBC_TUNABLES (`current`, maybe unset) with glibc's huge page setting turned on, the
// other settings kept; nothing when it is set already, on or off: a setting made by the
// user stands, and the restarted program does not restart again.
std::optional<std::string> tunablesWithHugePages(const char* current);

} // namespace modaro::vision
