/*
 * Runs one print job from start to process exit. It parses the arguments, turns every file into
 * printable pages and checks the job before GTK is touched, so those errors need no display. It
 * then picks the printer, plans the paper against that printer's driver list and runs the dialog.
 * The dialog's result becomes an exit status, a remembered printer and a line on standard output,
 * and runPrint leaves only through fail or finish.
 */
#include "print/gtk/run_print.hpp"

#include "common/preferences.hpp"
#include "print/cairo/photo_print_view.hpp"
#include "print/cairo/printable_page.hpp"
#include "print/cups/cups_printers.hpp"
#include "print/gtk/driver_papers.hpp"
#include "print/gtk/print_dialog.hpp"
#include "print/paper_setup.hpp"
#include "print/print_job.hpp"
#include "print/printer_choice.hpp"
#include "print/run_outcome.hpp"

#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>

namespace modaro::print {
namespace {

// An unset variable gives nothing, while one set to the empty string gives an empty string.
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The line feed is written even when the line is empty, and standard output is flushed before the
// process exits.
[[noreturn]] void finish(int status, const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    std::exit(status);
}

// The first file that cannot be made into pages ends the process through fail. Otherwise the pages
// of all files are appended in file order, each file read as a PDF when the batch is a PDF batch.
std::vector<PrintablePage> makeAllPages(const PrintJob& job) {
    std::vector<PrintablePage> pages;
    for (const auto& file : job.files) {
        auto made = makePages(file, job.batch == BatchKind::pdf);
        if (auto* message = std::get_if<Message>(&made)) {
            fail(*message);
        }
        for (auto& page : std::get<std::vector<PrintablePage>>(made)) {
            pages.push_back(std::move(page));
        }
    }
    return pages;
}

// GTK and its print backends report their own troubles on standard error; the tool's
// callers read standard error as its one failure message, so those reports are dropped
// unless someone debugs with G_MESSAGES_DEBUG.
GLogWriterOutput quietWriter(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    // Error-level messages always pass through; when G_MESSAGES_DEBUG is set to any value,
    // everything does.
    if ((level & G_LOG_LEVEL_ERROR) || std::getenv("G_MESSAGES_DEBUG")) {
        return g_log_writer_default(level, fields, count, nullptr);
    }
    // Reporting the message as handled keeps GLib from writing it anywhere else.
    return G_LOG_WRITER_HANDLED;
}

struct PrinterSelection {
    bool chosen = false;
    // The paper list of the printer the settings name (the chosen one, else the default).
    std::optional<DriverPaperList> papers;
};

// The printer remembered for this kind of job, else a Canon of the expected model; set
// into the settings when there is one. Otherwise the dialog starts on the default printer.
PrinterSelection selectPrinter(JobKind kind, const Preferences& preferences,
                               GtkPrintSettings* settings) {
    const InstalledPrinters installed = installedPrinters();
    const auto chosen =
        choosePrinter(kind, preferences.string(std::string(preferenceKey(kind))), installed);
    // Without a chosen printer, the default queue's papers are still read, since the dialog opens
    // on that queue.
    std::optional<std::string> queue = installed.defaultName;
    if (chosen) {
        gtk_print_settings_set_printer(settings, chosen->name.c_str());
        queue = chosen->name;
    }
    // chosen stays false even when a default queue supplies the papers; with neither a chosen nor
    // a default queue, papers is empty.
    return {chosen.has_value(), queue ? driverPaperList(*queue) : std::nullopt};
}

} // namespace

// The variables go in this order because firstPreferredLanguage gives LANGUAGE the first say, then
// LC_ALL, LC_MESSAGES and LANG.
Language currentLanguage() {
    return messageLanguage({environmentValue("LANGUAGE"), environmentValue("LC_ALL"),
                            environmentValue("LC_MESSAGES"), environmentValue("LANG")});
}

void fail(const Message& message) {
    std::fputs((messageText(message, currentLanguage()) + "\n").c_str(), stderr);
    std::fflush(stderr);
    std::exit(1);
}

void runPrint(const std::vector<std::string>& arguments) {
    g_log_set_writer_func(quietWriter, nullptr, nullptr);

    auto parsed = parseCommandLine(arguments);
    if (auto* message = std::get_if<Message>(&parsed)) {
        fail(*message);
    }
    const PrintJob job = std::get<PrintJob>(std::move(parsed));
    // Pages are made before refusalBeforeDisplay runs, so an unreadable file is reported ahead of
    // any other refusal.
    std::vector<PrintablePage> pages = makeAllPages(job);
    if (const auto refusal = refusalBeforeDisplay(job)) {
        fail(*refusal);
    }

    // Everything above works without a display; only from here on is one needed.
    if (!gtk_init_check(nullptr, nullptr)) {
        fail({MessageId::noDisplay, {}});
    }
    auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    const JobKind kind = job.isDocumentJob() ? JobKind::document : JobKind::photo;
    Preferences preferences(Preferences::fileFor(kPrintBundleId));
    const PrinterSelection printer = selectPrinter(kind, preferences, settings.get());

    std::optional<PdfPageBoxes> firstDocumentPage;
    if (const auto* document = std::get_if<DocumentPage>(&pages.front())) {
        firstDocumentPage = document->boxes;
    }
    auto planned = setUpPaper(job, printer.chosen, defaultPaper(printer.papers),
                              dialogPapers(printer.papers), firstDocumentPage);
    if (auto* message = std::get_if<Message>(&planned)) {
        fail(*message);
    }
    const PaperPlan plan = std::get<PaperPlan>(planned);
    // The dialog opens at a scale of 100 percent.
    gtk_print_settings_set_scale(settings.get(), 100.0);
    auto pageSetup = pageSetupFor(plan, printer.papers);

    PhotoPrintView view(std::move(pages), initialGeometry(plan), plan.actualSize);
    view.pageSize();

    const Language language = currentLanguage();
    const std::string title = messageText(
        {job.batch == BatchKind::pdf ? MessageId::documentJobTitle : MessageId::photoJobTitle, {}},
        language);
    const PrintDialogResult dialog =
        runPrintDialog(view, settings.get(), pageSetup.get(), title, language);

    const RunOutcome outcome = runOutcome(dialog.outcome, view.invalidPhoto());
    if (outcome.error) {
        fail(*outcome.error);
    }
    // The printer is stored under the job kind's key, so photo and document jobs remember separate
    // printers.
    if (outcome.rememberPrinter) {
        preferences.setString(std::string(preferenceKey(kind)), dialog.printerName);
    }
    // An outcome without output still writes an empty line.
    finish(outcome.exitStatus, outcome.standardOutput.value_or(""));
}

} // namespace modaro::print
