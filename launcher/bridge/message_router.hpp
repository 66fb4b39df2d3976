#pragma once

#include "launcher/app/theme.hpp"
#include "launcher/bridge/messages.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace modaro::launcher {

// The answer to one message with reply. The first answer is delivered, later ones
// are ignored, so a message is never answered twice.
class Reply {
public:
    using Deliver =
        std::function<void(std::optional<nlohmann::json> value, std::optional<std::string> error)>;
    explicit Reply(Deliver deliver) : deliver_(std::move(deliver)) {}
    Reply(Reply&&) = default;
    Reply& operator=(Reply&&) = default;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    void value(nlohmann::json value) { send(std::move(value), std::nullopt); }
    void error(std::string text) { send(std::nullopt, std::move(text)); }
    bool answered() const { return !deliver_; }

private:
    void send(std::optional<nlohmann::json> value, std::optional<std::string> error) {
        if (auto deliver = std::exchange(deliver_, nullptr)) {
            deliver(std::move(value), std::move(error));
        }
    }
    Deliver deliver_;
};

// Where accepted messages go. Every call comes from the workbench page in the
// workbench window, on the main thread.
class BridgeEntryPoints {
public:
    virtual ~BridgeEntryPoints() = default;
    // "modaroPreferencesChanged" with a valid theme and language.
    virtual void preferencesChanged(Theme theme, bool english) = 0;
    // "modaroPickImportFolders" (folders) and "modaroPickImportPhotos", with a
    // string-to-string dictionary.
    virtual void pickImportItems(const nlohmann::json& body, bool folders) = 0;
    // "modaroCardReady"; its body is not looked at.
    virtual void showNextCameraCard() = 0;
    // "modaroShareProject", with the body exactly as posted.
    virtual void showProjectSharing(const nlohmann::json& body) = 0;
    // "modaroChooseProjectFolder" with a purpose; must answer the reply exactly once.
    virtual void chooseProjectFolder(const std::string& purpose,
                                     const std::optional<std::string>& initial, Reply reply) = 0;
    virtual void setCardImportEnabled(bool enabled) = 0;
    virtual bool cardImportEnabled() const = 0;
    // The Chinese or the English text, as the interface language is now.
    virtual std::string localized(const std::string& chinese, const std::string& english) const = 0;
};

// Applies the sender check, then the message's route from the table, which checks
// the body and calls the entry point. Plain messages that fail are dropped without a trace;
// messages with reply are always answered. A discarded body (one the page's JSON could not carry)
// is null to plain messages and a wrong body to messages with reply.
class MessageRouter {
public:
    MessageRouter(BridgeEntryPoints& entryPoints, std::string workbench);

    void receive(std::string_view name, const nlohmann::json& body, const SenderFacts& sender);
    void receiveWithReply(std::string_view name, const nlohmann::json& body,
                          const SenderFacts& sender, Reply reply);

private:
    BridgeEntryPoints& entryPoints_;
    std::string workbench_;
    const nlohmann::json nullBody_;
};

} // namespace modaro::launcher
