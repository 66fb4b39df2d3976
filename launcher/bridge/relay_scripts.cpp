/*
 * Generates the scripts injected into pages and reads what they post. The page shim takes the
 * place of window.webkit.messageHandlers in the top frame with frozen objects that dispatch a
 * request event carrying an id. The relay, which calls the real handlers, listens for that event,
 * wraps the body in an envelope with location.origin, posts it, and sends any answer back as a
 * response event the shim matches by id. Both take their name lists from scriptMessages, so only
 * names in the table pass. parseRelayedMessage reads the envelopes, and preferencesObserverScript
 * posts theme and language changes.
 */
#include "launcher/bridge/relay_scripts.hpp"

#include "common/hex_digit.hpp"
#include "launcher/app/workbench_url.hpp"
#include "launcher/bridge/messages.hpp"

namespace modaro::launcher {
namespace {

// Both templates receive these names as JSON string literals, so the event names of the two sides
// always match.
constexpr const char* requestEvent = "modaro-bridge-request";
constexpr const char* responseEvent = "modaro-bridge-response";

// The result is a JSON array, which is also a valid script literal. For plain messages it lists
// the five plain routes in table order.
std::string namesOfKind(MessageKind kind) {
    nlohmann::json names = nlohmann::json::array();
    for (const auto& message : scriptMessages()) {
        if (message.kind == kind) {
            names.push_back(message.name);
        }
    }
    return names.dump();
}

// Replaces each "@NAME@" of the template by its value.
std::string filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values) {
    // The search resumes past the inserted value, so a value that contains its own marker is not
    // replaced again.
    for (const auto& [name, value] : values) {
        std::string marker = "@" + name + "@";
        for (auto at = text.find(marker); at != std::string::npos;
             at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

// A document whose origin is not the workbench's gets an envelope with its origin but no body. Its
// plain messages are dropped, while a message with reply is still posted so its promise settles
// from the native answer. The answer's value goes back as String(value), and the shim parses it as
// JSON. A body the shim marked unreadable keeps that mark.
constexpr const char* relayTemplate = R"JS((() => {
    "use strict";
    const workbenchOrigin = @ORIGIN@;
    const plainNames = new Set(@PLAIN@);
    const replyNames = new Set(@REPLY@);
    const handlers = window.webkit.messageHandlers;
    const answer = (detail) =>
        document.dispatchEvent(new CustomEvent(@RESPONSE@, { detail: JSON.stringify(detail) }));
    document.addEventListener(@REQUEST@, (event) => {
        let request;
        try {
            request = JSON.parse(String(event.detail));
        } catch (error) {
            return;
        }
        if (typeof request !== "object" || request === null) {
            return;
        }
        const { id, name } = request;
        const withReply = replyNames.has(name);
        if (!withReply && !plainNames.has(name)) {
            return;
        }
        const trusted = location.origin === workbenchOrigin;
        const envelope = { origin: location.origin };
        if (trusted) {
            envelope.body = request.body === undefined ? null : request.body;
            if (request.unreadable === true) {
                envelope.unreadable = true;
            }
        }
        if (!withReply) {
            if (trusted) {
                handlers[name].postMessage(JSON.stringify(envelope));
            }
            return;
        }
        handlers[name].postMessage(JSON.stringify(envelope)).then(
            (value) => answer({ id, value: String(value) }),
            (error) => answer({ id, error: typeof error?.message === "string" ? error.message : String(error) }));
    });
})();)JS";

// Everything the shim uses is taken before any page script runs, so a page that
// later replaces JSON, CustomEvent or Promise changes nothing here.
constexpr const char* shimTemplate = R"JS((() => {
    "use strict";
    if (window.top !== window) {
        return;
    }
    const plainNames = @PLAIN@;
    const replyNames = @REPLY@;
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const Custom = CustomEvent;
    const PromiseOf = Promise;
    const ErrorOf = Error;
    const freeze = Object.freeze;
    const dispatch = EventTarget.prototype.dispatchEvent;
    const listen = EventTarget.prototype.addEventListener;
    const finite = Number.isFinite;
    const root = document;
    const pending = Object.create(null);
    let nextId = 1;
    // JSON turns undefined, functions, symbols, NaN and Infinity into null or nothing;
    // such a body is marked, so that it is not read as null.
    const readable = (body) => {
        const type = typeof body;
        return type === "number" ? finite(body)
            : type === "string" || type === "boolean" || type === "object";
    };
    const send = (name, body) => {
        const id = nextId++;
        const detail = readable(body) ? stringify({ id, name, body })
            : stringify({ id, name, body: null, unreadable: true });
        dispatch.call(root, new Custom(@REQUEST@, { detail }));
        return id;
    };
    listen.call(root, @RESPONSE@, (event) => {
        let response;
        try {
            response = parse(String(event.detail));
        } catch (error) {
            return;
        }
        const settle = response && pending[response.id];
        if (!settle) {
            return;
        }
        delete pending[response.id];
        if (typeof response.error === "string") {
            settle.reject(new ErrorOf(response.error));
            return;
        }
        try {
            settle.resolve(parse(response.value));
        } catch (error) {
            settle.reject(error);
        }
    });
    const handlers = Object.create(null);
    for (const name of plainNames) {
        handlers[name] = freeze({
            postMessage(body) {
                send(name, body);
                return PromiseOf.resolve(undefined);
            },
        });
    }
    for (const name of replyNames) {
        handlers[name] = freeze({
            postMessage(body) {
                return new PromiseOf((resolve, reject) => {
                    pending[send(name, body)] = { resolve, reject };
                });
            },
        });
    }
    Object.defineProperty(window, "webkit", {
        value: freeze({ messageHandlers: freeze(handlers) }),
        writable: false,
        enumerable: true,
        configurable: false,
    });
})();)JS";

} // namespace

std::string workbenchOrigin(const std::string& workbench) {
    UrlOrigin origin = urlOrigin(workbench);
    std::string text = origin.scheme.value_or("") + "://" + origin.host.value_or("");
    bool defaultPort = (origin.scheme == "http" && origin.port == 80) ||
                       (origin.scheme == "https" && origin.port == 443);
    if (origin.port && !defaultPort) {
        text += ":" + std::to_string(*origin.port);
    }
    return text;
}

// The origin is inserted as a JSON string literal, so it lands in the script as a quoted constant.
std::string bridgeRelayScript(const std::string& workbench) {
    return filled(relayTemplate, {{"ORIGIN", nlohmann::json(workbenchOrigin(workbench)).dump()},
                                  {"PLAIN", namesOfKind(MessageKind::plain)},
                                  {"REPLY", namesOfKind(MessageKind::withReply)},
                                  {"REQUEST", nlohmann::json(requestEvent).dump()},
                                  {"RESPONSE", nlohmann::json(responseEvent).dump()}});
}

// The shim carries no origin. It keeps pending reply promises keyed by an increasing id and
// rejects a promise when the answer's value is not JSON. window.webkit is defined non-writable and
// non-configurable, so page code cannot swap it back.
std::string pageBridgeScript() {
    return filled(shimTemplate, {{"PLAIN", namesOfKind(MessageKind::plain)},
                                 {"REPLY", namesOfKind(MessageKind::withReply)},
                                 {"REQUEST", nlohmann::json(requestEvent).dump()},
                                 {"RESPONSE", nlohmann::json(responseEvent).dump()}});
}

std::string withoutLoneSurrogates(std::string_view json) {
    auto unitAt = [&json](std::size_t at) -> std::optional<unsigned> {
        if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') {
            return std::nullopt;
        }
        unsigned unit = 0;
        for (std::size_t i = at + 2; i < at + 6; ++i) {
            int digit = hexDigitValue(json[i]);
            if (digit < 0) {
                return std::nullopt;
            }
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        return unit;
    };
    auto isHigh = [](unsigned unit) {
        return unit >= 0xD800 && unit <= 0xDBFF;
    };
    auto isLow = [](unsigned unit) {
        return unit >= 0xDC00 && unit <= 0xDFFF;
    };
    std::string out;
    out.reserve(json.size());
    for (std::size_t at = 0; at < json.size();) {
        if (json[at] != '\\') {
            out += json[at++];
            continue;
        }
        auto unit = unitAt(at);
        if (!unit) {
            out.append(json.substr(at, 2)); // an escape of one character: \\, \", \n, ...
            at += 2;
            continue;
        }
        if (isHigh(*unit)) {
            auto next = unitAt(at + 6);
            if (next && isLow(*next)) {
                out.append(json.substr(at, 12));
                at += 12;
                continue;
            }
        }
        out.append(isHigh(*unit) || isLow(*unit) ? "\\ufffd" : json.substr(at, 6));
        at += 6;
    }
    return out;
}

// An absent body stays null. The unreadable mark replaces the body with a discarded value, which
// fails both isStringDictionary and is_null, so cameraCardPreference answers an error rather than
// reading null.
RelayedMessage parseRelayedMessage(std::string_view text) {
    RelayedMessage message{std::nullopt, nullptr};
    auto envelope = nlohmann::json::parse(text, nullptr, false);
    if (envelope.is_discarded()) {
        // Page strings may hold a lone surrogate, which the page's JSON writes as an
        // escape that no UTF-8 text can hold: it is read as U+FFFD, the rest kept.
        envelope = nlohmann::json::parse(withoutLoneSurrogates(text), nullptr, false);
    }
    // Text still unparsed after the second try is discarded, not an object, so it gives no origin
    // and a null body.
    if (!envelope.is_object()) {
        return message;
    }
    if (auto origin = envelope.find("origin"); origin != envelope.end() && origin->is_string()) {
        message.documentOrigin = origin->get<std::string>();
    }
    if (auto body = envelope.find("body"); body != envelope.end()) {
        message.body = *body;
    }
    if (auto mark = envelope.find("unreadable"); mark != envelope.end() && *mark == true) {
        message.body = nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return message;
}

// The observer posts once at start and again on each change of data-appearance-preference or lang,
// but only while a theme is set. The ?. call makes a missing handler a no-op. The lines are joined
// with newlines and no trailing one.
std::string preferencesObserverScript() {
    const std::string lines[] = {
        "(() => {",
        "    const root = document.documentElement;",
        "    const notify = () => {",
        "        const theme = root.dataset.appearancePreference;",
        "        if (theme) {",
        std::string("            window.webkit.messageHandlers.") + preferencesMessage +
            "?.postMessage({theme, language: root.lang});",
        "        }",
        "    };",
        "    new MutationObserver(notify).observe(root, { attributes: true, attributeFilter: "
        "['data-appearance-preference', 'lang'] });",
        "    notify();",
        "})();",
    };
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

} // namespace modaro::launcher
