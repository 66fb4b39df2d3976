#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace modaro::launcher {

// The page's share request: a project folder and the on-page rectangle the picker
// points at (left, top, right, bottom as fractions of the web view's size).
struct ShareRequest {
    std::string path;
    std::array<double, 4> anchor{};
};

// Where the page's "modaroShareProject" bodies go (the menu commands, which own the
// sharing picker's decision).
class ShareRequests {
public:
    virtual ~ShareRequests() = default;
    // The body exactly as posted.
    virtual void showProjectSharing(const nlohmann::json& body) = 0;
};

// The request when the body is a dictionary with an absolute "path" and an "anchor"
// of exactly four finite numbers within 0 to 1, left < right and top < bottom.
// Whether the path is a folder is the caller's question.
std::optional<ShareRequest> parseShareRequest(const nlohmann::json& body);

// The web view's visible rectangle; flipped when y grows downward (as in GTK).
struct ViewBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool flipped = true;
};

enum class RectEdge { minY, maxY };

// Where the picker is anchored, in the view's coordinates, and the edge it opens
// from: always the rectangle's lower edge on screen.
struct ShareAnchor {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    RectEdge edge = RectEdge::maxY;
    bool operator==(const ShareAnchor&) const = default;
};

ShareAnchor shareAnchor(const ViewBounds& bounds, const std::array<double, 4>& anchor);

// The ways a folder is shared on this desktop, in the order the picker lists them.
enum class ShareChoice { openInFileManager, copyPath, copyFolder };
struct ShareChoiceItem {
    ShareChoice choice;
    std::string title;
};
std::vector<ShareChoiceItem> shareChoices(bool english);

// The clipboard forms of a copied folder: a URI list, and the file managers' own
// "copy" list.
std::string folderUriList(const std::string& uri);
std::string copiedFilesList(const std::string& uri);

} // namespace modaro::launcher
