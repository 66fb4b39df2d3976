/*
 * Works out the release-notes panel's size, finds and reads its notes file, and supplies the texts
 * of the About and release-notes panels along with a CSS style sheet for both looks.
 * releaseNotesFile gives the notes path under the resources folder. readReleaseNotes then reads
 * that file whole and returns the text only when isValidUtf8 accepts every byte. Each text that
 * has two languages goes through pick, which returns the English string when english is set and
 * the Chinese one otherwise.
 */
#include "launcher/bridge/info_panels.hpp"

#include "launcher/app/titlebar_style.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace modaro::launcher {
namespace {

std::string pick(bool english, const std::string& chinese, const std::string& englishText) {
    return english ? englishText : chinese;
}

} // namespace

// Each side is capped by both a fixed size and a share of the screen, and the minimum never
// exceeds the panel itself; for a 300 × 250 area the panel is min(480, 240) × min(420, 187.5) =
// 240 × 187.5 and its minimum is also 240 × 187.5, while with no area the assumed 1024 × 720 gives
// 480 × 420 with a 300 × 230 minimum.
PanelGeometry releaseNotesPanelGeometry(std::optional<Size> visibleArea) {
    Size screen = visibleArea.value_or(assumedPanelScreen);
    Size size{std::min(480.0, 0.8 * screen.width), std::min(420.0, 0.75 * screen.height)};
    return {size, {std::min(300.0, size.width), std::min(230.0, size.height)}};
}

std::optional<std::filesystem::path>
releaseNotesFile(const std::optional<std::filesystem::path>& resourcesFolder) {
    if (!resourcesFolder) {
        return std::nullopt;
    }
    // Only the path is built here; whether the file exists is left to readReleaseNotes, which
    // returns none when it cannot open it.
    return *resourcesFolder / "ModaroWorkbench" / "web" / "release-notes.txt";
}

// Walks the text one encoded character at a time: it classifies the lead byte, checks that the
// whole sequence fits in the text, folds in the continuation bytes and then range-checks the
// decoded value; any failure rejects the whole text, and empty text is valid.
bool isValidUtf8(std::string_view text) {
    struct Lead {
        unsigned char mask;
        unsigned char value;
        std::size_t length;
        char32_t least; // smaller values in this length are overlong
    };
    // mask selects the lead byte's marker bits, value is what those bits must equal, length is the
    // sequence's byte count and least is the smallest code point that needs that length.
    constexpr Lead leads[] = {{0x80, 0x00, 1, 0},
                              {0xE0, 0xC0, 2, 0x80},
                              {0xF0, 0xE0, 3, 0x800},
                              {0xF8, 0xF0, 4, 0x10000}};
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        const Lead* lead = nullptr;
        // The first matching entry wins; continuation bytes (10xxxxxx) and lead bytes from F8 up
        // match no entry, so they fail the check below.
        for (const Lead& candidate : leads) {
            if ((byte & candidate.mask) == candidate.value) {
                lead = &candidate;
                break;
            }
        }
        // A sequence whose declared length runs past the end of the text, such as a lone E2 as the
        // last byte, is rejected here.
        if (!lead || i + lead->length > text.size()) {
            return false;
        }
        // Keeps only the lead byte's payload bits; for C3 A9 this gives 0x03, and folding in A9 &
        // 0x3F = 0x29 yields (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so it passes.
        char32_t code = byte & static_cast<unsigned char>(~lead->mask);
        for (std::size_t k = 1; k < lead->length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (code < lead->least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += lead->length;
    }
    return true;
}

std::optional<std::string> readReleaseNotes(const std::filesystem::path& file) {
    // Binary mode keeps the bytes exactly as stored, so the UTF-8 check sees the file's real
    // contents.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching end of file sets eof and fail but not bad, so only a real read error, or text that
    // is not UTF-8, yields none.
    if (in.bad() || !isValidUtf8(text)) {
        return std::nullopt;
    }
    return text;
}

AboutTexts aboutTexts(bool english, const std::string& releaseVersion,
                      const std::string& buildVersion) {
    AboutTexts texts;
    texts.title = pick(english, "关于衣境", "About Modaro");
    texts.heading = "衣境 · Modaro";
    // With release R and build B in English this reads "R · Build B" followed by four spaces; the
    // download link is placed after those spaces.
    texts.versionLine =
        releaseVersion + " · " + pick(english, "构建 ", "Build ") + buildVersion + "    ";
    texts.downloadLink = "软件下载";
    texts.notice = "\n\n使用说明与免责声明\n识别、分类、抠图与排版为辅助功能。归档、印刷或交付前，"
                   "请核对照片、姓名、编号和成品。若使用联网补识别，请先确认所选区域适合发送。";
    texts.close = pick(english, "关闭", "Close");
    return texts;
}

ReleaseNotesTexts releaseNotesTexts(bool english) {
    // Fields in declaration order: title, accessibleLabel, close; the accessible label is the same
    // Chinese string in both languages.
    return {pick(english, "版本更新说明", "Release Notes"), "版本更新内容",
            pick(english, "关闭", "Close")};
}

std::string panelStyleSheet() {
    // The release notes keep the system's regular size.
    std::string css = "window.modaro-panel .about-heading { font-size: 24px; font-weight: 600; }\n"
                      "window.modaro-panel .about-text { font-size: 14px; }\n";
    // Each pass writes rules scoped to its own look's class, so the dark and light sets never
    // apply to the same panel.
    for (bool dark : {true, false}) {
        TitlebarColors colors = titlebarColors(dark);
        std::string w =
            std::string("window.modaro-panel.") + (dark ? "modaro-dark" : "modaro-light");
        std::string background = cssColor(colors.background);
        std::string text = cssColor(colors.title);
        Rgba fieldColor = colors.background;
        // Text fields are set a little off the window background: lighter on the dark look and
        // darker on the light look, with the same shift applied to red, green and blue.
        double shift = dark ? 0.04 : -0.02;
        fieldColor.red += shift, fieldColor.green += shift, fieldColor.blue += shift;
        css += w + ", " + w + " headerbar { background-color: " + background + "; color: " + text +
               "; background-image: none; box-shadow: none; }\n";
        css += w + " textview, " + w +
               " textview text { background-color: " + cssColor(fieldColor) + "; color: " + text +
               "; }\n";
        css += w + " label { color: " + text + "; }\n";
        css += w + " label link { color: " + (dark ? "#6cb4ff" : "#0a62c9") + "; }\n";
        css += w + " button { color: " + text + "; background-image: none; background-color: " +
               (dark ? "rgba(255,255,255,0.10)" : "rgba(0,0,0,0.06)") + "; }\n";
    }
    return css;
}

} // namespace modaro::launcher
