#pragma once

#include "launcher/bridge/message_router.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <span>

namespace modaro::launcher {

// How a plain message and a message with reply are handled once the sender check has
// passed. A handler checks the body and calls an entry point; a handler with reply
// answers exactly once, on every path.
using PlainHandler = void (&)(BridgeEntryPoints& entryPoints, const nlohmann::json& body);
using ReplyHandler = void (&)(BridgeEntryPoints& entryPoints, const nlohmann::json& body,
                              Reply reply);

// One row of the message table: the name the page posts under, its kind and its
// handler. A row is made only from a name and a handler, so a name cannot be
// registered with the page without one.
class MessageRoute {
public:
    constexpr MessageRoute(const char* name, PlainHandler handler)
        : name_(name), plain_(&handler) {}
    constexpr MessageRoute(const char* name, ReplyHandler handler)
        : name_(name), withReply_(&handler) {}

    constexpr const char* name() const { return name_; }
    constexpr MessageKind kind() const {
        return plain_ ? MessageKind::plain : MessageKind::withReply;
    }
    // Calls the handler when the route is of that kind; false otherwise.
    bool handlePlain(BridgeEntryPoints& entryPoints, const nlohmann::json& body) const;
    bool handleWithReply(BridgeEntryPoints& entryPoints, const nlohmann::json& body,
                         Reply& reply) const;

private:
    const char* name_;
    void (*plain_)(BridgeEntryPoints&, const nlohmann::json&) = nullptr;
    void (*withReply_)(BridgeEntryPoints&, const nlohmann::json&, Reply) = nullptr;
};

// The message table, in the order the names are registered with the page.
std::span<const MessageRoute> messageRoutes();
// The route of a name (exact, case-sensitive), or none.
const MessageRoute* findRoute(std::string_view name);

} // namespace modaro::launcher
