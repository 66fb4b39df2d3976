/*
 * Routes each script message name the page may post to a handler that checks the body and calls
 * one method of BridgeEntryPoints. The constexpr routes table is the only list of names:
 * messageRoutes and findRoute expose its rows, scriptMessages copies their names and kinds into a
 * list built once, and messageKind reports a name's kind. Each MessageRoute holds either a plain
 * handler or a reply handler, and handlePlain and handleWithReply call the handler only when the
 * route is of that kind. Reply handlers answer their Reply on every path.
 */
#include "launcher/bridge/message_routes.hpp"

#include <array>

namespace modaro::launcher {
namespace {

// The message is dropped silently, since plain messages get no answer, unless the body is a string
// dictionary with both keys, the theme is one themeFromRawValue knows, and the language is exactly
// "zh-CN" or "en". The Boolean passed on means English, so {"theme": t, "language": "en"} gives
// true.
void preferencesChanged(BridgeEntryPoints& entryPoints, const nlohmann::json& body) {
    if (!isStringDictionary(body) || !body.contains("theme") || !body.contains("language")) {
        return;
    }
    // isStringDictionary has already shown that both values are strings, so get and get_ref meet
    // no other type.
    auto theme = themeFromRawValue(body["theme"].get<std::string>());
    const auto& language = body["language"].get_ref<const std::string&>();
    if (!theme || (language != "zh-CN" && language != "en")) {
        return;
    }
    entryPoints.preferencesChanged(*theme, language == "en");
}

// No check is made here: the body is handed on exactly as posted.
void shareProject(BridgeEntryPoints& entryPoints, const nlohmann::json& body) {
    entryPoints.showProjectSharing(body);
}

// The body is not looked at: the page only says it is ready for the next card.
void cardReady(BridgeEntryPoints& entryPoints, const nlohmann::json&) {
    entryPoints.showNextCameraCard();
}

// True asks for folders; pickImportPhotos passes false. A body holding any non-string value is
// dropped.
void pickImportFolders(BridgeEntryPoints& entryPoints, const nlohmann::json& body) {
    if (isStringDictionary(body)) {
        entryPoints.pickImportItems(body, true);
    }
}

void pickImportPhotos(BridgeEntryPoints& entryPoints, const nlohmann::json& body) {
    if (isStringDictionary(body)) {
        entryPoints.pickImportItems(body, false);
    }
}

// A body that is not a string dictionary, or one without "purpose", gets a localized error at
// once. Otherwise the Reply moves on with the request, and the receiver must answer it. The
// purpose value is passed on without being checked here.
void chooseProjectFolder(BridgeEntryPoints& entryPoints, const nlohmann::json& body, Reply reply) {
    if (!isStringDictionary(body) || !body.contains("purpose")) {
        reply.error(entryPoints.localized("请在衣境主窗口中选择文件夹。",
                                          "Choose a folder from the main Modaro window."));
        return;
    }
    std::optional<std::string> initial;
    if (body.contains("initial")) {
        // "initial" is optional. When present it is a string, because the dictionary check has
        // passed.
        initial = body["initial"].get<std::string>();
    }
    entryPoints.chooseProjectFolder(body["purpose"].get<std::string>(), initial, std::move(reply));
}

// A Boolean sets the preference, null asks for it; both answer the value now stored.
void cameraCardPreference(BridgeEntryPoints& entryPoints, const nlohmann::json& body, Reply reply) {
    // For example, true stores true and then answers with the stored value read back, true. Null
    // only reads the value. A number or a string gets the error.
    if (body.is_boolean()) {
        entryPoints.setCardImportEnabled(body.get<bool>());
        reply.value(entryPoints.cardImportEnabled());
    } else if (body.is_null()) {
        reply.value(entryPoints.cardImportEnabled());
    } else {
        reply.error(entryPoints.localized("存储卡导入设置无效。",
                                          "Invalid camera card import preference."));
    }
}

// The page's observer posts the first name before anything else; the pages look the
// others up by name, so the order only decides registration.
constexpr std::array routes{
    MessageRoute{preferencesMessage, preferencesChanged},
    MessageRoute{"modaroShareProject", shareProject},
    MessageRoute{"modaroCardReady", cardReady},
    MessageRoute{"modaroPickImportFolders", pickImportFolders},
    MessageRoute{"modaroPickImportPhotos", pickImportPhotos},
    MessageRoute{"modaroChooseProjectFolder", chooseProjectFolder},
    MessageRoute{"modaroCameraCardPreference", cameraCardPreference},
};

} // namespace

// A route built with a reply handler has a null plain_, so this returns false without calling
// anything.
bool MessageRoute::handlePlain(BridgeEntryPoints& entryPoints, const nlohmann::json& body) const {
    if (!plain_) {
        return false;
    }
    plain_(entryPoints, body);
    return true;
}

// The Reply is moved into the handler only when this route takes replies. When it returns false,
// the caller's Reply is left untouched and still needs its answer.
bool MessageRoute::handleWithReply(BridgeEntryPoints& entryPoints, const nlohmann::json& body,
                                   Reply& reply) const {
    if (!withReply_) {
        return false;
    }
    withReply_(entryPoints, body, std::move(reply));
    return true;
}

// The span views the namespace-level constexpr array, so it stays valid for the whole run.
std::span<const MessageRoute> messageRoutes() {
    return routes;
}

// This is a linear scan comparing each row's name as text, not as a pointer. With a duplicate
// name, only its first row would be found.
const MessageRoute* findRoute(std::string_view name) {
    for (const auto& route : routes) {
        if (name == route.name()) {
            return &route;
        }
    }
    return nullptr;
}

const std::vector<MessageName>& scriptMessages() {
    // The list is built on the first call; every later call returns the same vector, in table
    // order.
    static const std::vector<MessageName> names = [] {
        std::vector<MessageName> list;
        for (const auto& route : routes) {
            list.push_back({route.name(), route.kind()});
        }
        return list;
    }();
    return names;
}

// An unknown name gives no kind.
std::optional<MessageKind> messageKind(std::string_view name) {
    if (const auto* route = findRoute(name)) {
        return route->kind();
    }
    return std::nullopt;
}

} // namespace modaro::launcher
