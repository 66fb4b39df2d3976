#include "vision/second_reading.hpp"

#include <algorithm>

namespace modaro::vision {

std::vector<std::string> codePoints(const std::string& text) {
    std::vector<std::string> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, text.size() - i);
        points.push_back(text.substr(i, length));
        i += length;
    }
    return points;
}

namespace {

bool isSpace(const std::string& point) {
    return point == " " || point == "\t" || point == "\n" || point == "\r";
}

} // namespace

std::string withoutSpacesBetweenWide(const std::string& text) {
    const auto points = codePoints(text);
    std::string result;
    std::string previous; // the last character written, never a space
    bool pendingSpace = false;
    for (const auto& point : points) {
        if (isSpace(point)) {
            pendingSpace = !previous.empty();
            continue;
        }
        if (pendingSpace && !(isWideCharacter(previous) && isWideCharacter(point))) {
            result += ' ';
        }
        pendingSpace = false;
        result += point;
        previous = point;
    }
    return result;
}

ScriptCount scriptCount(const std::string& text,
                        const std::function<Script(const std::string&)>& scriptOf) {
    ScriptCount count;
    for (const auto& point : codePoints(text)) {
        if (!isWideCharacter(point)) {
            continue;
        }
        const Script script = scriptOf(point);
        count.traditional += script == Script::traditional;
        count.simplified += script == Script::simplified;
    }
    return count;
}

bool readsAsTraditional(const ScriptCount& line, const ScriptCount& page, int mixedSimplified) {
    // The first recogniser leans to Simplified forms: it reads many Traditional characters
    // as their Simplified forms, and a Simplified character as a Traditional-only one
    // rarely. So a Traditional-only character it emits weighs as two Simplified-only ones.
    const auto traditional = [](const ScriptCount& count) {
        return 2 * count.traditional > count.simplified;
    };
    if (traditional(line)) {
        return true;
    }
    return traditional(page) && line.simplified <= mixedSimplified;
}

bool wantsSecondReading(const FirstReading& first, const SecondReadingRules& rules,
                        const std::function<Script(const std::string&)>& scriptOf) {
    if (first.unread > 0) {
        return true;
    }
    if (first.traditional && scriptOf && scriptCount(first.text, scriptOf).simplified > 0) {
        return true;
    }
    return std::any_of(first.characters.begin(), first.characters.end(), [&](const auto& c) {
        return isWideCharacter(c.text) && c.probability < rules.unsureWide;
    });
}

namespace {

enum class Step { match, replace, insert, drop };

// The fewest edits from `from` to `to`, as steps in reading order: `match` and `replace`
// consume a character of each, `insert` one of `to`, `drop` one of `from`.
std::vector<Step> alignment(const std::vector<std::string>& from,
                            const std::vector<std::string>& to) {
    const std::size_t rows = from.size() + 1, columns = to.size() + 1;
    std::vector<int> cost(rows * columns, 0);
    const auto at = [&](std::size_t i, std::size_t j) -> int& {
        return cost[i * columns + j];
    };
    for (std::size_t i = 0; i < rows; ++i) {
        at(i, 0) = static_cast<int>(i);
    }
    for (std::size_t j = 0; j < columns; ++j) {
        at(0, j) = static_cast<int>(j);
    }
    // A space never stands for a character: replacing one costs more than dropping it and
    // inserting the character, so "1 吴家豪" and "1吳家豪" align 吴 with 吳, and "4 家豪"
    // and "4鍾家豪" keep the space before 鍾.
    const auto replaceCost = [&](std::size_t i, std::size_t j) {
        if (from[i - 1] == to[j - 1]) {
            return 0;
        }
        return isSpace(from[i - 1]) != isSpace(to[j - 1]) ? 3 : 1;
    };
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < columns; ++j) {
            at(i, j) = std::min(
                {at(i - 1, j - 1) + replaceCost(i, j), at(i - 1, j) + 1, at(i, j - 1) + 1});
        }
    }
    std::vector<Step> steps;
    std::size_t i = from.size(), j = to.size();
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && at(i, j) == at(i - 1, j - 1) + replaceCost(i, j)) {
            steps.push_back(from[i - 1] == to[j - 1] ? Step::match : Step::replace);
            --i;
            --j;
        } else if (j > 0 && at(i, j) == at(i, j - 1) + 1) {
            steps.push_back(Step::insert);
            --j;
        } else {
            steps.push_back(Step::drop);
            --i;
        }
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

} // namespace

CombinedReading combineReadings(const FirstReading& first, const SecondReader::Reading& second,
                                const std::function<bool(const std::string&)>& inFirstDictionary,
                                const SecondReadingRules& rules,
                                const std::function<Script(const std::string&)>& scriptOf) {
    CombinedReading combined{first.text, 0, first.unread};
    if (second.confidence < rules.minimumConfidence) {
        return combined;
    }
    const auto ours = codePoints(first.text);
    const auto theirs = codePoints(second.text);
    const auto unknownToFirst = [&](const std::string& c) {
        return isWideCharacter(c) && !inFirstDictionary(c);
    };
    // In a Traditional line, a Simplified-only character is the first's stand-in for the
    // Traditional one it cannot name or mistook.
    const auto traditionalFor = [&](const std::string& ours, const std::string& theirs) {
        return first.traditional && scriptOf && isWideCharacter(theirs) &&
               scriptOf(ours) == Script::simplified && scriptOf(theirs) != Script::simplified &&
               scriptOf(theirs) != Script::unknown;
    };
    combined.text.clear();
    std::size_t i = 0, j = 0;
    for (const Step step : alignment(ours, theirs)) {
        switch (step) {
        case Step::match:
            combined.text += ours[i++];
            ++j;
            break;
        case Step::replace:
            if (unknownToFirst(theirs[j]) || traditionalFor(ours[i], theirs[j])) {
                combined.text += theirs[j];
                ++combined.taken;
            } else {
                combined.text += ours[i];
            }
            ++i;
            ++j;
            break;
        case Step::insert:
            if (isWideCharacter(theirs[j]) &&
                (combined.stillUnread > 0 || unknownToFirst(theirs[j]))) {
                combined.text += theirs[j];
                ++combined.taken;
                combined.stillUnread = std::max(0, combined.stillUnread - 1);
            }
            ++j;
            break;
        case Step::drop:
            combined.text += ours[i++];
            break;
        }
    }
    return combined;
}

} // namespace modaro::vision
