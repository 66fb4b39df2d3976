#pragma once

#include "launcher/cards/camera_card_queue.hpp"
#include "launcher/cards/import_ports.hpp"

#include <optional>
#include <string>
#include <vector>

namespace modaro::launcher {

// The import categories the native side passes to the page.
std::optional<std::string> categoryForResponse(int response);

// The offer for one queued camera card at a time: the page is asked whether it can
// take an import, the user chooses photos on the card and a category, and the page
// gets the paths and the category. Each end of an offer goes on to the next card.
class CardOffer {
public:
    enum class Stage { idle, asking, choosingFiles, choosingCategory, importing, reporting };

    CardOffer(CameraCardQueue& queue, WorkbenchPage& page, ImportDialogs& dialogs,
              Localizer localized)
        : queue_(queue), page_(page), dialogs_(dialogs), localized_(std::move(localized)) {}

    // Starts an offer for the first queued card when nothing keeps it from starting;
    // otherwise does nothing. Safe to call at any time.
    void showNextCameraCard();

    // True from the readiness question to the end of the page's import call.
    bool cardDialogOpen() const { return open_; }
    Stage stage() const { return stage_; }

private:
    void readinessAnswered(const std::string& card, bool ready);
    void chooseFiles(const std::string& card);
    void filesChosen(std::optional<std::vector<std::string>> paths);
    void categoryChosen(const std::vector<std::string>& paths, int response);
    void importFinished(const WorkbenchPage::Outcome& outcome);
    void reportFailure(const std::string& description);
    void end();
    template <typename F> auto guarded(F f);

    CameraCardQueue& queue_;
    WorkbenchPage& page_;
    ImportDialogs& dialogs_;
    Localizer localized_;
    bool open_ = false;
    Stage stage_ = Stage::idle;
    Liveness liveness_;
};

} // namespace modaro::launcher
