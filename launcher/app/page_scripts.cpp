#include "launcher/app/page_scripts.hpp"

namespace modaro::launcher {
namespace {

std::string hookCall(std::string_view hook, std::string_view arguments) {
    std::string text = "window.";
    text += hook;
    text += "?.(";
    text += arguments;
    // A hook that is absent, or returns null or undefined, gives false, so the result is never
    // undefined.
    text += ") ?? false";
    return text;
}

bool isIdentifier(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        bool digit = c >= '0' && c <= '9';
        // ASCII letters, '_' and '$' may appear anywhere, digits only after the first character:
        // "a1" passes, "1a" and "a-b" fail. Non-ASCII names always fail.
        if (!letter && !(digit && i > 0)) {
            return false;
        }
    }
    return true;
}

// JSON text without whitespace. The two line separators are legal in JSON and in
// current script engines, but escaping them keeps the text one line everywhere.
std::optional<std::string> compactJson(const nlohmann::json& value) {
    std::string text;
    try {
        text = value.dump();
    } catch (const nlohmann::json::type_error&) {
        return std::nullopt; // a text that is not valid UTF-8
    }
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
            escaped += "\\u2028";
            i += 2;
        } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            escaped += "\\u2029";
            i += 2;
        } else {
            escaped += text[i];
        }
    }
    return escaped;
}

} // namespace

std::string commandHookCall(std::string_view hook) {
    return hookCall(hook, "");
}

std::string commandHookCall(std::string_view hook, bool literal) {
    return hookCall(hook, literal ? "true" : "false");
}

std::optional<std::string> commandHookCallWithWord(std::string_view hook, std::string_view word) {
    // Refuses any word that could end the single-quoted literal or the line: quotes, backslash,
    // CR, LF and the two Unicode line separators. No escaping is attempted.
    if (word.find_first_of("'\"\\\r\n") != std::string_view::npos ||
        word.find("\xE2\x80\xA8") != std::string_view::npos ||
        word.find("\xE2\x80\xA9") != std::string_view::npos) {
        return std::nullopt;
    }
    return hookCall(hook, "'" + std::string(word) + "'");
}

std::optional<std::string> commandHookCallSpreading(std::string_view hook,
                                                    const std::vector<std::string>& arguments) {
    auto json = compactJson(nlohmann::json(arguments));
    if (!json) {
        return std::nullopt;
    }
    // The JSON array is spread, so ["a","b"] calls the hook with two arguments.
    return hookCall(hook, "..." + *json);
}

bool handledByPage(const std::optional<nlohmann::json>& result) {
    // Only a boolean true counts. A missing result, a string or the number 1 do not.
    return result && result->is_boolean() && result->get<bool>();
}

std::string canImportCardQuery() {
    return "window.modaroCanImportCard?.() === true";
}

std::string systemAppearanceNotification(bool systemIsDark) {
    return std::string("window.modaroSetSystemAppearance?.('") + (systemIsDark ? "dark" : "light") +
           "')";
}

std::optional<AsyncCall> asyncCall(std::string_view body, const nlohmann::json& namedArguments) {
    // The named arguments must form a JSON object, and any invalid name or value rejects the whole
    // call.
    if (!namedArguments.is_object()) {
        return std::nullopt;
    }
    AsyncCall call;
    std::string prologue;
    for (const auto& [name, value] : namedArguments.items()) {
        auto json = compactJson(value);
        if (!isIdentifier(name) || !json) {
            return std::nullopt;
        }
        // Each argument arrives as JSON text and is reassigned to its parsed value before the body
        // runs. For {"n": 3} the prologue line is n = JSON.parse(n);
        prologue += name + " = JSON.parse(" + name + ");\n";
        call.arguments.emplace_back(name, *json);
    }
    call.body = prologue + std::string(body);
    return call;
}

std::string initialAppearanceScript(bool systemIsDark) {
    // Sets the page's initial appearance and flags native project renaming in one two-statement
    // script.
    return std::string("window.modaroInitialSystemAppearance = '") +
           (systemIsDark ? "dark" : "light") + "';\nwindow.modaroHasNativeRenameProject = true;";
}

} // namespace modaro::launcher
