/*
 * Checks which targets outputPathProblem refuses: a missing name or a regular file other than the
 * photo may be written, while the photo itself (hard links included), a symbolic link, a folder or
 * any other kind of file gives a problem.
 */
#include "vision/output_path.hpp"

#include <gtest/gtest.h>

namespace modaro::vision {
namespace {

TEST(OutputPath, OnlyAFreeNameOrARegularFileOtherThanThePhotoIsReplaced) {
    const struct {
        const char* name;
        OutputPathFacts facts;
        bool refused;
    } cases[] = {
        {"free name", {OutputKind::missing, false}, false},
        {"earlier cut-out", {OutputKind::regularFile, false}, false},
        {"the photo, or a hard link to it", {OutputKind::regularFile, true}, true},
        {"symbolic link", {OutputKind::symbolicLink, false}, true},
        {"folder", {OutputKind::folder, false}, true},
        {"device, FIFO or socket", {OutputKind::otherFile, false}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outputPathProblem(c.facts).has_value(), c.refused) << c.name;
    }
}

} // namespace
} // namespace modaro::vision
