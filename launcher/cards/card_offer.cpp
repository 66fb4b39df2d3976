/*
 * Runs one camera card offer at a time as a chain of asynchronous steps: a readiness query to the
 * page, a file chooser in the card's DCIM folder, a category question, then the page's import
 * call. Each step starts from the previous step's completion; stage_ tracks where the chain is,
 * and open_ stays set while it runs so no second offer begins. Every completion goes through
 * guarded, so one arriving after this object is gone does nothing. Endings after the chooser opens
 * go on to the next queued card; a refused readiness just waits.
 */
#include "launcher/cards/card_offer.hpp"

#include "launcher/app/page_scripts.hpp"
#include "launcher/cards/photo_types.hpp"

namespace modaro::launcher {

// Return takes the whole selection only with two or more items and no focused text field; for
// example, 3 selected and not typing gives true, while 1 selected gives false.
bool returnTakesWholeSelection(std::size_t selected, bool typingText) {
    return selected >= 2 && !typingText;
}

// Maps the first three buttons of the category question (responses 1000 to 1002) to the page's
// category names; the fourth button, Cancel, or any other way of closing gives none.
std::optional<std::string> categoryForResponse(int response) {
    switch (response) {
    case 1000:
        return "look";
    case 1001:
        return "makeup";
    case 1002:
        return "mixed";
    default:
        return std::nullopt;
    }
}

// Completions run only while this offer's owner exists.
template <typename F> auto CardOffer::guarded(F f) {
    // The lambda holds only a weak token, so it keeps nothing alive; once liveness_ is destroyed
    // with this offer, lock fails and f is skipped.
    return [token = liveness_.token(), f = std::move(f)](auto&&... arguments) mutable {
        if (token.lock()) {
            f(std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

void CardOffer::showNextCameraCard() {
    // Any one of these stops the offer without changing state: the feature is off, an offer is
    // already running, there is no page or window, the queue is empty, or another sheet is on the
    // window.
    if (!queue_.enabled() || open_ || !page_.exists() || !dialogs_.hasMainWindow() ||
        queue_.pending().empty() || dialogs_.hasAttachedSheet()) {
        return;
    }
    // The card stays queued until its file chooser opens.
    std::string card = queue_.pending().front();
    open_ = true;
    stage_ = Stage::asking;
    page_.evaluate(canImportCardQuery(), guarded([this, card](std::optional<nlohmann::json> value) {
                       // Anything but a Boolean true, including an error or undefined, counts as
                       // not ready.
                       readinessAnswered(card, value && value->is_boolean() && value->get<bool>());
                   }));
}

void CardOffer::readinessAnswered(const std::string& card, bool ready) {
    // Re-checks what may have changed while the page answered: the card may have been unmounted,
    // the preference turned off, or a sheet opened.
    if (ready && queue_.enabled() && queue_.contains(card) && dialogs_.hasMainWindow() &&
        !dialogs_.hasAttachedSheet()) {
        chooseFiles(card);
        return;
    }
    // Whatever is queued waits for the next trigger, such as the page's readiness.
    open_ = false;
    stage_ = Stage::idle;
}

void CardOffer::chooseFiles(const std::string& card) {
    // From here on the card is out of the queue, whatever the user does.
    queue_.remove(card);
    stage_ = Stage::choosingFiles;
    FileChooserRequest request;
    request.title = localized_("从存储卡导入照片", "Import Photos from Card");
    request.select = FileChooserRequest::Select::files;
    request.multiple = true;
    // Avoids a double slash when the card is the root volume: "/" gives "/DCIM", while
    // "/Volumes/CARD" gives "/Volumes/CARD/DCIM".
    request.startFolder = card == "/" ? "/DCIM" : card + "/DCIM";
    request.contentTypes = {"image/*"};
    request.suffixes = cameraRawExtensions();
    request.acceptLabel = localized_("打开", "Open");
    request.cancelLabel = localized_("取消", "Cancel");
    dialogs_.chooseFiles(request, guarded([this](std::optional<std::vector<std::string>> paths) {
                             filesChosen(std::move(paths));
                         }));
}

void CardOffer::filesChosen(std::optional<std::vector<std::string>> paths) {
    // A cancelled chooser and an empty selection both end the offer; the card is already out of
    // the queue, so it is not offered again.
    if (!paths || paths->empty()) {
        end();
        return;
    }
    stage_ = Stage::choosingCategory;
    std::string count = std::to_string(paths->size());
    Question question;
    question.message = localized_("选择导入类别", "Choose Import Category");
    question.informative =
        localized_("已选 " + count + " 个文件。", "Selected files: " + count + ".");
    question.buttons = {
        localized_("导入服装", "Import Clothing"), localized_("导入妆发", "Import Hair & Makeup"),
        localized_("服装和妆发混合导入", "Import Mixed Photos"), localized_("取消", "Cancel")};
    // The paths are moved into the completion so they live until the answer arrives.
    dialogs_.ask(question, guarded([this, paths = std::move(*paths)](int response) {
                     categoryChosen(paths, response);
                 }));
}

void CardOffer::categoryChosen(const std::vector<std::string>& paths, int response) {
    auto category = categoryForResponse(response);
    if (!category) {
        end();
        return;
    }
    stage_ = Stage::importing;
    auto call = asyncCall("await window.modaroImportLocalSelection(paths, category, false); "
                          "return true",
                          {{"paths", paths}, {"category", *category}});
    if (!call) {
        // A file name the page cannot receive as text: the import cannot be handed over.
        open_ = false;
        reportFailure(localized_("所选文件的路径不是有效的 UTF-8 文本，无法交给工作台。",
                                 "A chosen file's path is not valid UTF-8 text and cannot be "
                                 "handed to the workbench."));
        return;
    }
    page_.callAsync(
        *call, guarded([this](const WorkbenchPage::Outcome& outcome) { importFinished(outcome); }));
}

void CardOffer::importFinished(const WorkbenchPage::Outcome& outcome) {
    // Cleared first so that showNextCameraCard, reached here or through reportFailure, is not
    // blocked by this finished offer.
    open_ = false;
    if (outcome.succeeded) {
        stage_ = Stage::idle;
        showNextCameraCard();
        return;
    }
    reportFailure(outcome.failure);
}

void CardOffer::reportFailure(const std::string& description) {
    if (!dialogs_.hasMainWindow()) {
        // The window went away with the page: there is nothing to show the alert on.
        stage_ = Stage::idle;
        showNextCameraCard();
        return;
    }
    // The open alert itself keeps the next offer waiting until it is dismissed.
    stage_ = Stage::reporting;
    dialogs_.alert(localized_("存储卡导入失败", "Card Import Failed"), description,
                   localized_("好", "OK"), guarded([this] {
                       stage_ = Stage::idle;
                       showNextCameraCard();
                   }));
}

// The shared ending for a cancelled chooser or question.
void CardOffer::end() {
    open_ = false;
    stage_ = Stage::idle;
    showNextCameraCard();
}

} // namespace modaro::launcher
