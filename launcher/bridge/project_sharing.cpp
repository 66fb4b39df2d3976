/*
 * Checks the page's share request and turns its fractional anchor into view coordinates and an
 * opening edge for the sharing picker. It also supplies the picker's localized titles and the
 * clipboard texts for a copied folder.
 */
#include "launcher/bridge/project_sharing.hpp"

#include "launcher/app/identity.hpp"

#include <cmath>

namespace modaro::launcher {

// For example, an anchor of [0.1, 0.2, 0.3, 0.4] passes. [0.5, 0, 0.5, 1] fails, because left is
// not less than right, and so does any path not starting with "/".
std::optional<ShareRequest> parseShareRequest(const nlohmann::json& body) {
    if (!body.is_object()) {
        return std::nullopt;
    }
    auto path = body.find("path");
    if (path == body.end() || !path->is_string()) {
        return std::nullopt;
    }
    ShareRequest request;
    request.path = path->get<std::string>();
    if (request.path.empty() || request.path.front() != '/') {
        return std::nullopt;
    }
    auto anchor = body.find("anchor");
    if (anchor == body.end() || !anchor->is_array() || anchor->size() != 4) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& value = (*anchor)[i];
        // Booleans are not numbers here, whatever the engine made of them.
        if (!value.is_number()) {
            return std::nullopt;
        }
        // is_number accepts integers too, so 0 and 1 are read as 0.0 and 1.0.
        double number = value.get<double>();
        if (!std::isfinite(number) || number < 0 || number > 1) {
            return std::nullopt;
        }
        request.anchor[i] = number;
    }
    // The negated form also fails when either side compares false, so equal edges are rejected.
    if (!(request.anchor[0] < request.anchor[2]) || !(request.anchor[1] < request.anchor[3])) {
        return std::nullopt;
    }
    return request;
}

// For example, bounds of (0, 0, 200, 100) with anchor [0.1, 0.2, 0.3, 0.4] give x 20, width 40,
// top 20, bottom 40 and height 20. Flipped, y is 20 with edge maxY. Unflipped, y is 100 − 40 = 60
// with edge minY. In both cases the edge is the lower one on screen.
ShareAnchor shareAnchor(const ViewBounds& bounds, const std::array<double, 4>& anchor) {
    double top = anchor[1] * bounds.height;
    double bottom = anchor[3] * bounds.height;
    ShareAnchor result;
    result.x = bounds.x + anchor[0] * bounds.width;
    result.y = bounds.flipped ? bounds.y + top : bounds.y + bounds.height - bottom;
    result.width = (anchor[2] - anchor[0]) * bounds.width;
    result.height = bottom - top;
    result.edge = bounds.flipped ? RectEdge::maxY : RectEdge::minY;
    return result;
}

std::vector<ShareChoiceItem> shareChoices(bool english) {
    return {
        {ShareChoice::openInFileManager,
         localized(english, "在文件管理器中打开", "Open in File Manager")},
        {ShareChoice::copyPath, localized(english, "拷贝路径", "Copy Path")},
        {ShareChoice::copyFolder, localized(english, "拷贝文件夹", "Copy Folder")},
    };
}

// Each line of a URI list ends with CRLF, so even a single folder carries the terminator.
std::string folderUriList(const std::string& uri) {
    return uri + "\r\n";
}

std::string copiedFilesList(const std::string& uri) {
    return "copy\n" + uri;
}

} // namespace modaro::launcher
