#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace modaro::launcher {

// The message handlers live only in this isolated script world. No page script, and
// nothing an embedded frame creates, can reach them there; the relay below is the
// one way in.
inline constexpr const char* bridgeWorldName = "modaro-bridge";

// The origin a document of the workbench has ("http://127.0.0.1:9786").
std::string workbenchOrigin(const std::string& workbench);

// Isolated world, top frame, document start: takes the page's requests, forwards
// them to the handlers as JSON text, and hands replies back. Requests from a
// document of another origin (the top frame navigated elsewhere, for instance
// another port of the same host) are not forwarded: plain ones are dropped, and one
// with reply is passed on without its body so that native code refuses it.
std::string bridgeRelayScript(const std::string& workbench);

// Page world, top frame, document start: re-creates
// window.webkit.messageHandlers.NAME.postMessage(body) for each name of the message table, frozen
// so page script cannot replace it. Plain messages give a promise of undefined; messages with reply
// a promise of the reply, or a rejection whose message is the error text.
std::string pageBridgeScript();

// Form E's document-end script of every workbench page: observes the page's
// appearance preference and language and posts them under preferencesMessage.
std::string preferencesObserverScript();

// What the relay forwards: the origin of the posting document and the body.
struct RelayedMessage {
    std::optional<std::string> documentOrigin;
    nlohmann::json body;
};
// The relay's JSON text; anything else gives no origin (the sender check fails) and
// a null body. A body the page's JSON could not carry (undefined, a function, a
// symbol, NaN, Infinity) is a discarded value, which no message takes as a value.
// A lone surrogate in a page string arrives as U+FFFD.
RelayedMessage parseRelayedMessage(std::string_view text);
// The JSON text with each escaped lone surrogate replaced by the escape of U+FFFD.
std::string withoutLoneSurrogates(std::string_view json);

} // namespace modaro::launcher
