/*
 * Parses the command line into a Command. A fixed table pairs each command word with its text.
 * parseCommandLine checks the argument count, finds the word by comparing it with each table entry
 * in order, then reads the extra arguments that only archive-card-text and mask take. The first
 * problem it meets comes back as a PhotoVisionError.
 */
#include "vision/command_line.hpp"

#include <array>
#include <utility>

namespace modaro::vision {

namespace {

constexpr std::array<std::pair<CommandWord, const char*>, 7> commandWords{{
    {CommandWord::analyze, "analyze"},
    {CommandWord::pose, "pose"},
    {CommandWord::archiveCardText, "archive-card-text"},
    {CommandWord::rosterText, "roster-text"},
    {CommandWord::detail, "detail"},
    {CommandWord::faces, "faces"},
    {CommandWord::mask, "mask"},
}};

} // namespace

std::variant<Command, PhotoVisionError>
parseCommandLine(const std::vector<std::string>& arguments) {
    // The count is checked before the word, so a lone command word reads as a missing path.
    if (arguments.size() < 3) {
        return PhotoVisionError{missingImagePath};
    }
    const std::string& word = arguments[1];
    for (const auto& [candidate, text] : commandWords) {
        if (word != text) {
            continue;
        }
        // Index 2 is the photo path for every command; any extras start at index 3.
        Command command{candidate, arguments[2]};
        switch (candidate) {
        case CommandWord::archiveCardText:
            // The count must be exactly four (program, word, photo, regions), so an extra fifth
            // argument fails as well.
            if (arguments.size() != 4) {
                return PhotoVisionError{missingCardRegions};
            }
            command.regions = arguments[3];
            break;
        case CommandWord::mask:
            if (arguments.size() < 5) {
                return PhotoVisionError{missingCutoutArguments};
            }
            command.outputPath = arguments[3];
            // Any fifth argument other than "person" leaves personMode false; arguments after the
            // fifth are ignored.
            command.personMode = arguments[4] == "person";
            break;
        default:
            break;
        }
        return command;
    }
    return PhotoVisionError{unknownImageCommand};
}

} // namespace modaro::vision
