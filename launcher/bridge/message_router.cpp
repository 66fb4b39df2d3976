#include "launcher/bridge/message_router.hpp"

#include "launcher/app/launcher.hpp"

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
    bool folders = name == Launcher::pickImportFoldersMessage;
    if (folders || name == Launcher::pickImportPhotosMessage) {
        if (isStringDictionary(body)) {
            entryPoints_.pickImportItems(body, folders);
        }
    } else if (name == Launcher::cardReadyMessage) {
        entryPoints_.showNextCameraCard();
    } else if (name == Launcher::shareProjectMessage) {
        entryPoints_.showProjectSharing(body);
    } else if (name == Launcher::preferencesMessage) {
        preferencesChanged(body);
    }
}

void MessageRouter::preferencesChanged(const nlohmann::json& body) {
    if (!isStringDictionary(body) || !body.contains("theme") || !body.contains("language")) {
        return;
    }
    auto theme = themeFromRawValue(body["theme"].get<std::string>());
    const auto& language = body["language"].get_ref<const std::string&>();
    if (!theme || (language != "zh-CN" && language != "en")) {
        return;
    }
    entryPoints_.preferencesChanged(*theme, language == "en");
}

void MessageRouter::receiveWithReply(std::string_view name, const nlohmann::json& body,
                                     const SenderFacts& sender, Reply reply) {
    if (checkSender(sender, workbench_) != SenderVerdict::accepted) {
        reply.error(
            entryPoints_.localized("请在衣境主窗口中操作。", "Use the main Modaro window."));
        return;
    }
    if (name == Launcher::cameraCardPreferenceMessage) {
        cameraCardPreference(body, reply);
    } else if (name == Launcher::chooseProjectFolderMessage) {
        chooseProjectFolder(body, std::move(reply));
    } else {
        // Only the two names above are registered with a reply; any other is a mistake
        // in the wiring, still answered so the page never waits.
        reply.error(
            entryPoints_.localized("请在衣境主窗口中操作。", "Use the main Modaro window."));
    }
}

void MessageRouter::cameraCardPreference(const nlohmann::json& body, Reply& reply) {
    if (body.is_boolean()) {
        entryPoints_.setCardImportEnabled(body.get<bool>());
        reply.value(entryPoints_.cardImportEnabled());
    } else if (body.is_null()) {
        reply.value(entryPoints_.cardImportEnabled());
    } else {
        reply.error(entryPoints_.localized("存储卡导入设置无效。",
                                           "Invalid camera card import preference."));
    }
}

void MessageRouter::chooseProjectFolder(const nlohmann::json& body, Reply reply) {
    if (!isStringDictionary(body) || !body.contains("purpose")) {
        reply.error(entryPoints_.localized("请在衣境主窗口中选择文件夹。",
                                           "Choose a folder from the main Modaro window."));
        return;
    }
    std::optional<std::string> initial;
    if (body.contains("initial")) {
        initial = body["initial"].get<std::string>();
    }
    entryPoints_.chooseProjectFolder(body["purpose"].get<std::string>(), initial, std::move(reply));
}

} // namespace modaro::launcher
