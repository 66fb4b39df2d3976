#pragma once

#include "launcher/cards/import_ports.hpp"
#include "launcher/gtk/window_shell.hpp"

namespace modaro::launcher {

// The workbench page through the script bridge of the workbench web view. Calls
// made while there is no such view complete at once as failures.
class BridgedWorkbenchPage final : public WorkbenchPage {
public:
    explicit BridgedWorkbenchPage(WindowShell& windows) : windows_(windows) {}

    bool exists() const override;
    void evaluate(const std::string& script,
                  std::function<void(std::optional<nlohmann::json>)> done) override;
    // Unlike the bridge's own call, the outcome keeps the failure's description.
    void callAsync(const AsyncCall& call, std::function<void(Outcome)> done) override;

private:
    WebKitWebView* view() const;
    WindowShell& windows_;
};

} // namespace modaro::launcher
