#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace modaro::vision {

// How many leading bytes of a file `identifiesCameraRaw` looks at.
inline constexpr std::size_t cameraRawHeaderLength = 16;

// Whether a file's first bytes name a camera raw format by its header or container (TIFF
// and its raw variants, CR3, CRW, RAF, MRW, X3F, IIQ, ...). Raw decoders also guess some
// headerless formats from the file size alone, which turns any file of such a size (a
// text file, say) into a "photo"; only files that say what they are go to them.
bool identifiesCameraRaw(std::span<const std::uint8_t> head);

} // namespace modaro::vision
