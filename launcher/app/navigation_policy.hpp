#pragma once

#include "launcher/app/window_id.hpp"
#include "launcher/app/workbench_url.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modaro::launcher {

// What the web views may do. They show the workbench service's pages and nothing
// else: a clicked "https" link leaves for the default browser, every other address
// of another origin stays out of the application, and new windows become preview
// windows of workbench pages.

// A navigation or new-window request as the web view reports it.
struct NavigationAction {
    // None when the request carries no URL.
    std::optional<std::string> url;
    // The user activated a link (not a script, a form, a reload or a frame load).
    bool linkActivated = false;
    // The navigation replaces the top document (not a frame's).
    bool targetsMainFrame = true;
    // The page asked for the target to be saved rather than shown.
    bool shouldDownload = false;
};

// The view that asks, and where it is.
struct NavigationSource {
    // The page the view shows now, if any.
    std::optional<std::string> shownUrl;
    // The view's window is one of the preview windows.
    bool inPreviewWindow = false;
    // The workbench window is open.
    bool mainWindowOpen = false;
};

enum class PolicyAnswer { cancel, allow, download };

struct NavigationDecision {
    PolicyAnswer answer = PolicyAnswer::cancel;
    // Hand the URL to the default browser.
    bool openInBrowser = false;
    // Close the asking preview window (as the user would) and bring the workbench
    // window forward.
    bool closePreviewForWorkbench = false;
    bool operator==(const NavigationDecision&) const = default;
};

NavigationDecision decideNavigationAction(const NavigationAction& action,
                                          const NavigationSource& source,
                                          const std::string& workbench = workbenchAddress);

// A response about to be shown.
struct NavigationResponse {
    // The "Content-Disposition" header of an HTTP response, if present.
    std::optional<std::string> contentDisposition;
    // The web view can show the response's type.
    bool canShowType = true;
};

// Download for an attachment or a type the view cannot show; otherwise allow.
PolicyAnswer decideNavigationResponse(const NavigationResponse& response);

inline constexpr const char* cameraPagePath = "/camera.html";
inline constexpr const char* cameraPreviewTitle = "拍摄指南";
inline constexpr const char* otherPreviewTitle = "衣境 · 预览";

struct NewWindowDecision {
    // The title of the preview window to open; none opens no window.
    std::optional<std::string> previewTitle;
    bool openInBrowser = false;
    bool operator==(const NewWindowDecision&) const = default;
};

// A workbench page opens in a preview window, whatever asked for it; a clicked
// "https" link elsewhere goes to the browser; anything else opens nothing.
NewWindowDecision decideNewWindow(const NavigationAction& action,
                                  const std::string& workbench = workbenchAddress);

// The URL's path with percent escapes decoded ("" when it has none).
std::string urlPath(const std::string& url);
// The path's last component, trailing slashes ignored ("/" for the root).
std::string lastPathComponent(const std::string& url);

// The preview windows, in opening order, each remembered with the workbench window
// it was opened from (a preview opened from a preview belongs to the same one), so
// that the workbench window's previews can be found when it goes. The one answer to
// whether a window is a preview.
class PreviewRegistry {
public:
    using WindowId = ::modaro::launcher::WindowId;

    void opened(WindowId preview, WindowId workbenchWindow);
    // Forgets the window (every occurrence); nothing if it was no preview.
    void closed(WindowId preview);
    bool isPreview(WindowId window) const;
    // The workbench window a preview or the workbench window itself belongs to.
    WindowId ownerOf(WindowId window) const;
    std::vector<WindowId> all() const;
    std::vector<WindowId> previewsOf(WindowId workbenchWindow) const;

private:
    struct Entry {
        WindowId preview;
        WindowId owner;
    };
    std::vector<Entry> entries_;
};

// The page's confirm() message as its dialog shows it: at most confirmMessageLimit
// characters and confirmMessageLines lines, cut with an ellipsis, so that a huge
// message neither stalls the application while it is laid out nor pushes the
// buttons off the screen.
inline constexpr std::size_t confirmMessageLimit = 1000;
inline constexpr std::size_t confirmMessageLines = 20;
std::string confirmMessageShown(std::string_view message);

// The name offered in the save dialog: the page's suggestion without any folder
// part (a page must not steer where the file goes), "download" when nothing is left.
std::string suggestedSaveName(const std::string& suggested);

// The folder chosen for each running download, from the moment its destination is
// chosen until it finishes or fails.
class DownloadDirectories {
public:
    using DownloadId = std::uintptr_t;

    // The save dialog ended: the folder of the destination is remembered, or with
    // no destination (cancelled) any entry goes.
    void destinationChosen(DownloadId download, const std::optional<std::string>& destination);
    // The download finished: the folder to show, if one was chosen (once).
    std::optional<std::string> finished(DownloadId download);
    // The download failed: true when the failure is to be reported (not a cancel).
    bool failed(DownloadId download, bool cancelled);
    std::optional<std::string> folderOf(DownloadId download) const;
    std::size_t size() const { return folders_.size(); }

private:
    std::map<DownloadId, std::string> folders_;
};

// Whether a download that the engine reports finished holds the whole body its
// response announced. A body cut short by an orderly close of the connection is
// reported finished; a length is only comparable when no content encoding applies.
bool downloadIsComplete(std::optional<std::uint64_t> announcedLength, std::uint64_t received,
                        bool contentEncoded);

// The folder of a file path: the path without its last component.
std::string parentFolder(const std::string& path);

} // namespace modaro::launcher
