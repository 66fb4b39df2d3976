#include "vision/photo_format.hpp"

#include <array>
#include <cstring>
#include <string_view>

namespace modaro::vision {

namespace {

struct Signature {
    std::size_t offset;
    std::string_view bytes;
};

using namespace std::string_view_literals;

// TIFF (DNG, CR2, NEF, ARW, PEF, SRW, 3FR, ...), Olympus ORF, Panasonic RW2 and Leica RWL,
// Canon CRW and CR3, Fujifilm RAF, Minolta MRW, Sigma X3F, Phase One IIQ, ARRI, Nokia.
constexpr std::array signatures{
    Signature{0, "II*\0"sv},    Signature{0, "MM\0*"sv},    Signature{0, "IIRO"sv},
    Signature{0, "IIRS"sv},     Signature{0, "MMOR"sv},     Signature{0, "IIU\0"sv},
    Signature{6, "HEAPCCDR"sv}, Signature{4, "ftypcrx "sv}, Signature{0, "FUJIFILM"sv},
    Signature{0, "\0MRM"sv},    Signature{0, "FOVb"sv},     Signature{0, "IIII"sv},
    Signature{0, "ARRI"sv},     Signature{0, "NOKIARAW"sv},
};

} // namespace

bool identifiesCameraRaw(std::span<const std::uint8_t> head) {
    for (const auto& signature : signatures) {
        if (head.size() >= signature.offset + signature.bytes.size() &&
            std::memcmp(head.data() + signature.offset, signature.bytes.data(),
                        signature.bytes.size()) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace modaro::vision
