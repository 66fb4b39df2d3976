#include "launcher/bridge/message_router.hpp"

#include "launcher/bridge/message_routes.hpp"

namespace modaro::launcher {

MessageRouter::MessageRouter(BridgeEntryPoints& entryPoints, std::string workbench)
    : entryPoints_(entryPoints), workbench_(std::move(workbench)) {}

void MessageRouter::receive(std::string_view name, const nlohmann::json& posted,
                            const SenderFacts& sender) {
    if (checkSender(sender, workbench_) != SenderVerdict::accepted) {
        return;
    }
    // A plain message has no error to give: a body JSON cannot carry counts as null.
    const nlohmann::json& body = posted.is_discarded() ? nullBody_ : posted;
    if (const auto* route = findRoute(name)) {
        route->handlePlain(entryPoints_, body);
    }
}

void MessageRouter::receiveWithReply(std::string_view name, const nlohmann::json& body,
                                     const SenderFacts& sender, Reply reply) {
    if (checkSender(sender, workbench_) == SenderVerdict::accepted) {
        const auto* route = findRoute(name);
        if (route && route->handleWithReply(entryPoints_, body, reply)) {
            return;
        }
        // Only the table's names with reply are registered so; any other is a mistake
        // in the wiring, still answered so the page never waits.
    }
    reply.error(entryPoints_.localized("请在衣境主窗口中操作。", "Use the main Modaro window."));
}

} // namespace modaro::launcher
