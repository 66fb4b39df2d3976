#pragma once

#include "print/messages.hpp"

#include <string>
#include <vector>

namespace modaro::print {

// The print tool's bundle identifier; also the name of its preference domain.
inline constexpr const char* kPrintBundleId = "com.nimbra.Modaro.Print";

// The message language of this process, from its locale variables.
Language currentLanguage();

// Writes the message and a line feed to standard error and ends the process with status 1.
[[noreturn]] void fail(const Message& message);

// One whole print job for the command line (without the program name); ends the process
// with 0 ("submitted"), 2 ("cancelled") or 1 (an error on standard error).
[[noreturn]] void runPrint(const std::vector<std::string>& arguments);

} // namespace modaro::print
