#pragma once

#include "launcher/cards/import_ports.hpp"
#include "launcher/gtk/window_shell.hpp"

#include <gtk/gtk.h>

namespace modaro::launcher {

// A message dialog whose buttons answer 1000, 1001... in the order given (the first
// is the default); closing it otherwise answers GTK's own negative code. Modal on
// parent, or free without one. done runs once, after the dialog has gone, also when
// it goes away with its window.
GtkWindow* showQuestion(GtkWindow* parent, const std::string& message,
                        const std::string& informative, const std::vector<std::string>& buttons,
                        GtkMessageType type, std::function<void(int)> done);

// The imports' sheets on the workbench window: file choosers, the category
// question and the failure alert, each modal and transient for that window. The
// window remembers the sheet open on it, so that no second one stacks on it.
class WorkbenchSheets final : public ImportDialogs {
public:
    explicit WorkbenchSheets(WindowShell& windows) : windows_(windows) {}

    bool hasMainWindow() const override { return windows_.mainWindow() != nullptr; }
    bool hasAttachedSheet() const override;
    void presentMainWindow() override;
    void chooseFiles(const FileChooserRequest& request,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void ask(const Question& question, std::function<void(int response)> done) override;
    void alert(const std::string& message, const std::string& informative,
               const std::string& buttonLabel, std::function<void()> dismissed) override;

private:
    WindowShell& windows_;
};

} // namespace modaro::launcher
