#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace modaro::launcher {

// Every script text the native side runs in the workbench page. Free text is never
// written into a script between quotes: it travels as JSON (form A) or as a named
// argument (form D); only fixed words of the program are quoted.

// Form A, a command hook: "window.HOOK?.(ARGUMENTS) ?? false". A page without the
// hook answers false, like a hook that declines.
std::string commandHookCall(std::string_view hook);
// With the Boolean literal as its one argument: "window.HOOK?.(true) ?? false".
std::string commandHookCall(std::string_view hook, bool literal);
// With one fixed word of the program between single quotes. A word holding a quote,
// backslash or line break is not a fixed word: nothing is produced.
std::optional<std::string> commandHookCallWithWord(std::string_view hook, std::string_view word);
// With free text: the arguments as a JSON list without whitespace, spread into the
// call ("window.HOOK?.(...[...]) ?? false"). Nothing when a text is not valid UTF-8.
std::optional<std::string> commandHookCallSpreading(std::string_view hook,
                                                    const std::vector<std::string>& arguments);
// A command hook's result counts as handled only when it is the Boolean true; no
// value stands for an evaluation error or an undefined result.
bool handledByPage(const std::optional<nlohmann::json>& result);

// Form B: whether the page can take a camera card import now.
std::string canImportCardQuery();

// Form C: tells the page the system appearance; its result is not read.
std::string systemAppearanceNotification(bool systemIsDark);

// Form D: an asynchronous function body run with named arguments. The engine passes
// only strings across, so each argument travels as its JSON text and a prologue
// decodes it: the page receives real lists and Booleans under the same names.
struct AsyncCall {
    std::string body;
    // Name and JSON text of each argument, by name.
    std::vector<std::pair<std::string, std::string>> arguments;
};
// Nothing when an argument name is not a plain identifier, the arguments are not a
// JSON object, or a text in them is not valid UTF-8.
std::optional<AsyncCall> asyncCall(std::string_view body, const nlohmann::json& namedArguments);

// Form E, the document-start assignments of every workbench page. Its document-end
// partner, the observer that reports the page's preferences, posts a message and
// lives with the bridge (preferencesObserverScript).
std::string initialAppearanceScript(bool systemIsDark);

} // namespace modaro::launcher
