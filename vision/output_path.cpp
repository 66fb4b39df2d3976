/*
 * Turns facts about an output path into a refusal message, or nothing when the cut-out may be
 * written there, and builds the message for a write that failed at that path.
 */
#include "vision/output_path.hpp"

namespace modaro::vision {

std::optional<std::string> outputPathProblem(const OutputPathFacts& facts) {
    // The input-photo test comes before the kind, so a regular file that is the photo itself, or a
    // hard link to it, is still refused.
    if (facts.isInputPhoto) {
        return "它就是要抠图的照片，请换一个输出路径";
    }
    switch (facts.kind) {
    case OutputKind::missing:
    case OutputKind::regularFile:
        return std::nullopt;
    case OutputKind::symbolicLink:
        return "它是符号链接，不会写到链接指向的文件，请换一个输出路径";
    case OutputKind::folder:
        return "它是文件夹，请给出 PNG 文件的路径";
    case OutputKind::otherFile:
        return "它不是普通文件（设备、管道或套接字），请换一个输出路径";
    }
    // Reached only when `kind` holds a value outside the listed enumerators, for example one
    // produced by a cast.
    return "它不是普通文件，请换一个输出路径";
}

std::string outputFailure(const std::string& output, const std::string& reason) {
    return "无法写入 PNG 文件“" + output + "”：" + reason;
}

} // namespace modaro::vision
