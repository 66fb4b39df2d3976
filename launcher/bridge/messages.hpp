#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modaro::launcher {

// The page posts script messages under the names of the message table
// (message_routes.cpp). Plain messages get no answer; messages with reply are
// answered exactly once, with a value or an error text.
enum class MessageKind { plain, withReply };

struct MessageName {
    const char* name;
    MessageKind kind;
};

// The name the page's preference observer posts under.
inline constexpr const char* preferencesMessage = "modaroPreferencesChanged";

// Every name of the message table, in registration order.
const std::vector<MessageName>& scriptMessages();
std::optional<MessageKind> messageKind(std::string_view name);

// A page object whose keys and values are all strings. One value of another type (a
// number, a Boolean, null, an object, a list) fails the whole body.
bool isStringDictionary(const nlohmann::json& body);

// What the platform knows about where a message came from.
struct SenderFacts {
    // The message was posted in the top frame of its view.
    bool mainFrame = false;
    // The workbench web view still exists.
    bool workbenchViewExists = false;
    // The message arrived through the workbench view's own content manager (identity:
    // every view has its own, so this tells which view sent it).
    bool fromWorkbenchView = false;
    // The address the workbench view shows now, and the origin of the document that
    // posted, where known.
    std::optional<std::string> viewUri;
    std::optional<std::string> documentUri;
};

enum class SenderVerdict { accepted, notMainFrame, noWorkbenchView, otherView, notWorkbenchPage };

// Tested in this order, the first failure decides: main frame, the workbench view
// exists, the message came from that view, and both the view's address and the
// sending document belong to the workbench (scheme, host and port).
SenderVerdict checkSender(const SenderFacts& facts, const std::string& workbench);

} // namespace modaro::launcher
