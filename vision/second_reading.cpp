#include "vision/second_reading.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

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

// About 160 of the most common surnames of Taiwan, Hong Kong and the mainland, each in its
// Traditional and, where it differs, Simplified form.
constexpr std::string_view surnameCharacters =
    "陳陈林黃黄張张李王吳吴劉刘蔡楊杨許许鄭郑謝谢郭洪曾邱廖賴赖周葉叶蘇苏莊庄呂吕江何蕭萧"
    "羅罗高潘簡简朱鍾钟鐘游彭詹胡施沈余盧卢梁趙赵顏颜柯翁魏孫孙戴范方宋鄧邓杜傅侯曹薛丁卓"
    "阮馬马董温溫唐藍蓝石蔣蒋古紀纪姚連连馮冯歐欧程湯汤田康姜汪白鄒邹尤巫黎涂凃塗龔龚嚴严"
    "韓韩袁金童陸陆夏柳邵錢钱伍倪于譚谭駱骆熊任甘秦顧顾毛章史官萬万俞雷粘饒饶徐孔崔孟龍龙"
    "賀贺段尹雲云易常喬乔賈贾郝邢岳齊齐葛殷覃韋韦鄔邬聶聂文鄺邝麥麦區区關关";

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

bool isCommonSurname(const std::string& character) {
    return codePoints(character).size() == 1 && isWideCharacter(character) &&
           surnameCharacters.find(character) != std::string_view::npos;
}

std::vector<std::string> commonSurnames() {
    std::vector<std::string> surnames;
    for (auto& c : codePoints(std::string(surnameCharacters))) {
        if (std::find(surnames.begin(), surnames.end(), c) == surnames.end()) {
            surnames.push_back(std::move(c));
        }
    }
    return surnames;
}

std::string nameInitial(const std::string& chosen, const std::vector<std::string>& alternatives,
                        const std::string& firstRead) {
    if (isCommonSurname(chosen) || isCommonSurname(firstRead)) {
        return chosen;
    }
    const auto surname = std::find_if(alternatives.begin(), alternatives.end(),
                                      [](const auto& c) { return isCommonSurname(c); });
    return surname != alternatives.end() ? *surname : chosen;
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

LineScript lineScript(const ScriptCount& line, const ScriptCount& page, int mixedSimplified) {
    // The first recogniser leans to Simplified forms: it reads many Traditional characters
    // as their Simplified forms, and a Simplified character as a Traditional-only one
    // rarely. So a Traditional-only character it emits weighs as two Simplified-only ones.
    if (2 * line.traditional > line.simplified) {
        return LineScript::traditional;
    }
    // On a page of Traditional text the Simplified forms are misreadings, however many a
    // line holds. A page of both scripts (Simplified and Traditional rows of one roster)
    // holds about as many of each.
    if (2 * page.traditional > 3 * page.simplified) {
        return LineScript::traditional;
    }
    if (2 * page.traditional > page.simplified && line.simplified <= mixedSimplified) {
        return LineScript::leaningTraditional;
    }
    return LineScript::other;
}

bool wantsSecondReading(const FirstReading& first, const SecondReadingRules& rules) {
    if (first.unread > 0) {
        return true;
    }
    // The first recogniser reads a Traditional character its dictionary lacks as a
    // look-alike it knows, often with full confidence (隊 as 隧, 韋 as 章), so every
    // Traditional line with Chinese in it is read again. 隧 is rare on a roster and 隊 of a
    // team's name common, in Traditional rows of a page mostly Simplified too, so any line
    // holding 隧 is.
    return std::any_of(first.characters.begin(), first.characters.end(), [&](const auto& c) {
        return isWideCharacter(c.text) && (first.script != LineScript::other ||
                                           c.probability < rules.unsureWide || c.text == "隧");
    });
}

bool readsSharpened(LineScript script, double blur, const SecondReadingRules& rules) {
    return script != LineScript::other && blur >= rules.blurredStrokes;
}

namespace {

enum class Step { match, replace, insert, drop };

// The fewest edits from `from` to `to`, as steps in reading order: `match` and `replace`
// consume a character of each, `insert` one of `to`, `drop` one of `from`. `near(i, j)`
// tells a replacement one of the readers weighed the other's character for.
std::vector<Step> alignment(const std::vector<std::string>& from,
                            const std::vector<std::string>& to,
                            const std::function<bool(std::size_t, std::size_t)>& near) {
    const std::size_t rows = from.size() + 1, columns = to.size() + 1;
    std::vector<int> cost(rows * columns, 0);
    const auto at = [&](std::size_t i, std::size_t j) -> int& {
        return cost[i * columns + j];
    };
    // Of alignments with as few edits, the one that matches more characters: "詩涵" and
    // "饒詩" align 詩 with 詩 (饒 inserted, 涵 kept), not 詩 with 饒 and 涵 with 詩. A
    // replacement one reader weighed the other's character for counts as a match there:
    // "于文" and "於鴻文" align 于 with 於, which the second weighed as 于, and insert 鴻.
    constexpr int edit = 1000, match = -1;
    for (std::size_t i = 0; i < rows; ++i) {
        at(i, 0) = static_cast<int>(i) * edit;
    }
    for (std::size_t j = 0; j < columns; ++j) {
        at(0, j) = static_cast<int>(j) * edit;
    }
    // A space never stands for a character: replacing one costs more than dropping it and
    // inserting the character, so "1 吴家豪" and "1吳家豪" align 吴 with 吳, and "4 家豪"
    // and "4鍾家豪" keep the space before 鍾.
    const auto replaceCost = [&](std::size_t i, std::size_t j) {
        if (from[i - 1] == to[j - 1]) {
            return match;
        }
        if (isSpace(from[i - 1]) != isSpace(to[j - 1])) {
            return 3 * edit;
        }
        return near(i - 1, j - 1) ? edit + match : edit;
    };
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < columns; ++j) {
            at(i, j) = std::min(
                {at(i - 1, j - 1) + replaceCost(i, j), at(i - 1, j) + edit, at(i, j - 1) + edit});
        }
    }
    std::vector<Step> steps;
    std::size_t i = from.size(), j = to.size();
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && at(i, j) == at(i - 1, j - 1) + replaceCost(i, j)) {
            steps.push_back(from[i - 1] == to[j - 1] ? Step::match : Step::replace);
            --i;
            --j;
        } else if (j > 0 && at(i, j) == at(i, j - 1) + edit) {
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

// Values the reader gives per character that is not white space, laid over the line's
// characters; `fallback` everywhere when their count does not match.
template <typename T>
std::vector<T> overNonSpace(const std::vector<std::string>& points, const std::vector<T>& values,
                            const T& fallback) {
    std::vector<T> spread(points.size(), fallback);
    const auto nonSpace =
        std::count_if(points.begin(), points.end(), [](const auto& c) { return !isSpace(c); });
    if (static_cast<std::size_t>(nonSpace) != values.size()) {
        return spread;
    }
    for (std::size_t j = 0, k = 0; j < points.size(); ++j) {
        if (!isSpace(points[j])) {
            spread[j] = values[k++];
        }
    }
    return spread;
}

// Each character's own confidence in the second reading, where the reader gives one per
// character that is not white space; the line's confidence otherwise.
std::vector<float> characterConfidences(const std::vector<std::string>& points,
                                        const SecondReader::Reading& second) {
    return overNonSpace(points, second.characterConfidences, second.confidence);
}

// What the reader weighed beside each character of the second reading (none for spaces).
std::vector<std::vector<std::string>> characterAlternatives(const std::vector<std::string>& points,
                                                            const SecondReader::Reading& second) {
    return overNonSpace(points, second.alternatives, std::vector<std::string>{});
}

// The first recogniser's probability of each character of its text (1 for the spaces it
// put back).
std::vector<float> characterProbabilities(const std::vector<int>& indices,
                                          const FirstReading& first) {
    std::vector<float> probabilities(indices.size(), 1.0f);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] >= 0) {
            probabilities[i] = first.characters[static_cast<std::size_t>(indices[i])].probability;
        }
    }
    return probabilities;
}

} // namespace

std::vector<int> characterIndices(const std::vector<std::string>& points,
                                  const FirstReading& first) {
    std::vector<int> indices(points.size(), -1);
    for (std::size_t i = 0, k = 0; i < points.size() && k < first.characters.size(); ++i) {
        if (points[i] == first.characters[k].text) {
            indices[i] = static_cast<int>(k++);
        }
    }
    return indices;
}

bool startsName(const std::vector<std::string>& points, std::size_t j) {
    if (j > 0 && isWideCharacter(points[j - 1])) {
        return false;
    }
    std::size_t end = j;
    while (end < points.size() && isWideCharacter(points[end])) {
        ++end;
    }
    return end - j >= 2 && end - j <= 4;
}

CombinedReading combineReadings(const FirstReading& first, const SecondReader::Reading& second,
                                const std::function<bool(const std::string&)>& inFirstDictionary,
                                const SecondReadingRules& rules,
                                const std::function<Script(const std::string&)>& scriptOf) {
    CombinedReading combined{first.text, 0, first.unread,
                             characterIndices(codePoints(first.text), first)};
    const bool sureLine = second.confidence >= rules.minimumConfidence;
    // Ink the first left unread is a character it surely missed, and a Traditional line may
    // hold characters the first cannot name: there a character of the second reading sure
    // of itself counts even in a line the second read poorly as a whole (a roster row whose
    // names it misreads).
    if (second.confidence < rules.minimumForUnread ||
        (!sureLine && first.unread == 0 && first.script == LineScript::other)) {
        return combined;
    }
    const auto ours = codePoints(first.text);
    const auto theirs = codePoints(second.text);
    const auto theirConfidence = characterConfidences(theirs, second);
    const auto theirAlternatives = characterAlternatives(theirs, second);
    const auto ourIndex = characterIndices(ours, first);
    const auto ourProbability = characterProbabilities(ourIndex, first);
    const auto unknownToFirst = [&](const std::string& c) {
        return isWideCharacter(c) && !inFirstDictionary(c);
    };
    // Whether the first weighed a character where it read its own: one it can name but gave
    // next to nothing there is no likelier reading of that ink, however sure the second is
    // (團 read right, unsurely, against the second's 轉).
    const auto firstWeighed = [&](std::size_t i, const std::string& c) {
        if (ourIndex[i] < 0) {
            return false;
        }
        const auto& weighed = first.characters[static_cast<std::size_t>(ourIndex[i])].weighed;
        return std::find(weighed.begin(), weighed.end(), c) != weighed.end();
    };
    const auto weighedByEither = [&](std::size_t i, std::size_t j) {
        const auto& alternatives = theirAlternatives[j];
        return firstWeighed(i, theirs[j]) ||
               std::find(alternatives.begin(), alternatives.end(), ours[i]) != alternatives.end();
    };
    const auto scriptOfCharacter = [&](const std::string& c) {
        return scriptOf ? scriptOf(c) : Script::unknown;
    };
    const auto unsure = [&](std::size_t i) {
        return ourProbability[i] < rules.unsureWide;
    };
    // The first was unsure of its character and weighed the second's there, which the second
    // is sure of.
    const auto unsureAndWeighed = [&](std::size_t i, std::size_t j) {
        return unsure(i) && theirConfidence[j] >= rules.sureCharacter && firstWeighed(i, theirs[j]);
    };
    // A Simplified-only character the first was sure of stays, unless the line is surely
    // Traditional: on a page of both scripts it is a Simplified row's own (队 of 舞蹈队,
    // though the second reads 隊).
    const auto mayReplace = [&](std::size_t i) {
        return first.script == LineScript::traditional ||
               scriptOfCharacter(ours[i]) != Script::simplified || unsure(i);
    };
    // In a Traditional line, a Simplified-only character is the first's stand-in for the
    // Traditional one it cannot name or mistook; and a wide character the first was unsure
    // of gives way to a different one the second is sure of and the first weighed too (寶
    // read as 實).
    const auto traditionalFor = [&](std::size_t i, std::size_t j) {
        const Script theirScript = scriptOfCharacter(theirs[j]);
        if (first.script == LineScript::other || !isWideCharacter(theirs[j]) ||
            theirScript == Script::simplified || theirScript == Script::unknown) {
            return false;
        }
        return scriptOfCharacter(ours[i]) == Script::simplified ||
               (isWideCharacter(ours[i]) && unsureAndWeighed(i, j));
    };
    // On a page holding Traditional-only characters, a Simplified-only character the first
    // was unsure of gives way to the Traditional form it weighed there when the second is
    // sure of that form (级 at 0.83 beside 級, in a Traditional row of a page mostly
    // Simplified). Only once the page is judged: taken earlier, such forms could tip a page
    // mostly Simplified into being judged Traditional.
    const auto weighedTraditionalForm = [&](std::size_t i, std::size_t j) {
        return first.pageHoldsTraditional && scriptOfCharacter(ours[i]) == Script::simplified &&
               scriptOfCharacter(theirs[j]) == Script::traditional && unsureAndWeighed(i, j);
    };
    // A line the first read no Chinese in (a lone number) takes no Chinese from a second
    // reading it was unsure of.
    const bool wideLine =
        std::any_of(ours.begin(), ours.end(), [](const auto& c) { return isWideCharacter(c); });
    const auto sureOfItself = [&](std::size_t j) {
        return wideLine && theirConfidence[j] >= rules.sureCharacter;
    };
    // What the first read where a name starts. A Simplified form the first read in a
    // Traditional line is no surname read.
    const auto firstInitial = [&](std::optional<std::size_t> i) {
        if (i && !(first.script != LineScript::other &&
                   scriptOfCharacter(ours[*i]) == Script::simplified)) {
            return ours[*i];
        }
        return std::string{};
    };
    // The second's character, or where it starts a name, a surname it weighed there; not one
    // the first can name but did not weigh where it read a character (侯, which the second
    // weighed beside the 籃 of 籃球隊 that the first read as 篮).
    const auto taken = [&](std::optional<std::size_t> i, std::size_t j) {
        if (!startsName(theirs, j)) {
            return theirs[j];
        }
        auto alternatives = theirAlternatives[j];
        if (i && ourIndex[*i] >= 0) {
            std::erase_if(alternatives, [&](const std::string& c) {
                return !unknownToFirst(c) && !firstWeighed(*i, c);
            });
        }
        return nameInitial(theirs[j], alternatives, firstInitial(i));
    };
    // A name starts with a surname: one the first read there gives way to another surname
    // only, never to a character that is none (馮 of 馮聖傑 to the second's 滲).
    const auto keepsSurname = [&](std::size_t i, std::size_t j, const std::string& candidate) {
        return startsName(theirs, j) && isCommonSurname(firstInitial(i)) &&
               !isCommonSurname(candidate);
    };
    combined.text.clear();
    combined.firstCharacter.clear();
    const auto append = [&](const std::string& character, int firstIndex) {
        combined.text += character;
        combined.firstCharacter.insert(combined.firstCharacter.end(), codePoints(character).size(),
                                       firstIndex);
    };
    std::size_t i = 0, j = 0;
    for (const Step step : alignment(ours, theirs, weighedByEither)) {
        switch (step) {
        case Step::match:
            append(ours[i], ourIndex[i]);
            ++i;
            ++j;
            break;
        case Step::replace: {
            const bool replaces =
                (sureLine || (first.script != LineScript::other && sureOfItself(j))) &&
                mayReplace(i) &&
                (unknownToFirst(theirs[j]) || traditionalFor(i, j) || weighedTraditionalForm(i, j));
            const std::string candidate = replaces ? taken(i, j) : std::string{};
            if (replaces && !keepsSurname(i, j, candidate)) {
                append(candidate, ourIndex[i]);
                ++combined.taken;
            } else {
                append(ours[i], ourIndex[i]);
            }
            ++i;
            ++j;
            break;
        }
        case Step::insert:
            if (isWideCharacter(theirs[j]) &&
                ((combined.stillUnread > 0 && (sureLine || sureOfItself(j))) ||
                 (sureLine && unknownToFirst(theirs[j])))) {
                append(taken(std::nullopt, j), -1);
                ++combined.taken;
                combined.stillUnread = std::max(0, combined.stillUnread - 1);
            }
            ++j;
            break;
        case Step::drop:
            append(ours[i], ourIndex[i]);
            ++i;
            break;
        }
    }
    return combined;
}

namespace {

int wideCount(const std::vector<std::string>& points) {
    return static_cast<int>(std::count_if(points.begin(), points.end(),
                                          [](const auto& c) { return isWideCharacter(c); }));
}

} // namespace

bool wantsSmallerReading(const FirstReading& first, const SecondReader::Reading& second,
                         const CombinedReading& combined, const SecondReadingRules& rules) {
    if (second.confidence >= rules.wellRead) {
        return false;
    }
    if (first.unread > 0 || combined.stillUnread > 0 ||
        wideCount(codePoints(second.text)) < wideCount(codePoints(first.text))) {
        return true;
    }
    // Where the two readings agree on every wide character, reading once more changes nothing
    // (a roster row's English and numbers aside, which the first reading keeps).
    const auto holdsEveryWide = [](const std::string& text, const std::string& of) {
        const auto points = codePoints(of);
        return std::all_of(points.begin(), points.end(), [&](const auto& c) {
            return !isWideCharacter(c) || text.find(c) != std::string::npos;
        });
    };
    if (!holdsEveryWide(combined.text, second.text) ||
        !holdsEveryWide(second.text, combined.text) || !holdsEveryWide(first.text, second.text)) {
        return true;
    }
    return false;
}

} // namespace modaro::vision
