/*
 * Holds the two checks a message passes before its handler. checkSender turns SenderFacts into a
 * verdict, and isStringDictionary tests a body's shape.
 */
#include "launcher/bridge/messages.hpp"

#include "launcher/app/workbench_url.hpp"

namespace modaro::launcher {

// An empty object has no members to fail, so {} passes.
bool isStringDictionary(const nlohmann::json& body) {
    if (!body.is_object()) {
        return false;
    }
    for (const auto& member : body.items()) {
        if (!member.value().is_string()) {
            return false;
        }
    }
    return true;
}

SenderVerdict checkSender(const SenderFacts& facts, const std::string& workbench) {
    if (!facts.mainFrame) {
        return SenderVerdict::notMainFrame;
    }
    if (!facts.workbenchViewExists) {
        return SenderVerdict::noWorkbenchView;
    }
    if (!facts.fromWorkbenchView) {
        return SenderVerdict::otherView;
    }
    // An unknown address counts as not the workbench. So a view showing the workbench with a
    // documentUri of none is notWorkbenchPage.
    bool viewShowsWorkbench = facts.viewUri && isWorkbench(*facts.viewUri, workbench);
    bool documentIsWorkbench = facts.documentUri && isWorkbench(*facts.documentUri, workbench);
    if (!viewShowsWorkbench || !documentIsWorkbench) {
        return SenderVerdict::notWorkbenchPage;
    }
    return SenderVerdict::accepted;
}

} // namespace modaro::launcher
