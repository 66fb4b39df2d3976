/*
 * Reads JPEG data by walking its marker segments from the start-of-image marker. Each step expects
 * a 0xFF byte, skips extra 0xFF fill bytes and reads the marker code. Unless the marker stands
 * alone, it then jumps over the segment using its two-byte big-endian length, which counts the
 * length bytes themselves. jpegComponentCount stops at the first frame header, while
 * jpegStreamComplete also scans through the entropy-coded data after each start of scan until it
 * reaches the end-of-image marker.
 */
#include "print/jpeg_header.hpp"

#include <cstring>

namespace modaro::print {
namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kEndOfImage = 0xD9;

// Start-of-frame markers: C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
// (arithmetic coding conditions).
bool isStartOfFrame(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: restart markers and TEM.
bool hasNoLength(unsigned char marker) {
    return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

} // namespace

std::optional<int> jpegComponentCount(const unsigned char* data, std::size_t size) {
    if (!data || size < 4 || data[0] != kMarker || data[1] != kStartOfImage) {
        return std::nullopt;
    }
    // Offset 2 is just past the start-of-image marker checked above.
    std::size_t at = 2;
    while (at < size) {
        if (data[at] != kMarker) {
            return std::nullopt;
        }
        while (at < size && data[at] == kMarker) { // fill bytes
            ++at;
        }
        if (at >= size) {
            return std::nullopt;
        }
        // After this, at points at the segment's two length bytes.
        const unsigned char marker = data[at++];
        if (hasNoLength(marker)) {
            continue;
        }
        if (marker == kStartOfScan || marker == kEndOfImage || at + 2 > size) {
            return std::nullopt; // image data before any frame header
        }
        // The length includes its own two bytes, so adding it to at lands on the next marker; e.g.
        // a length of 0x0010 skips the 2 length bytes and 14 bytes of payload.
        const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
        if (length < 2) {
            return std::nullopt;
        }
        if (isStartOfFrame(marker)) {
            // length (2), precision (1), height (2), width (2), component count (1)
            if (length < 8 || at + 8 > size) {
                return std::nullopt;
            }
            return data[at + 7];
        }
        // A length that runs past the data ends the loop, which gives nothing.
        at += length;
    }
    return std::nullopt;
}

bool jpegStreamComplete(const unsigned char* data, std::size_t size) {
    if (!data || size < 4 || data[0] != kMarker || data[1] != kStartOfImage) {
        return false;
    }
    std::size_t at = 2;
    bool inScan = false;
    while (at < size) {
        if (inScan) {
            // Entropy-coded data ends at the first marker other than a stuffed zero or a
            // restart marker.
            const void* found = std::memchr(data + at, kMarker, size - at);
            if (!found) {
                return false;
            }
            // at becomes the index of the 0xFF that was found.
            at = std::size_t(static_cast<const unsigned char*>(found) - data);
            std::size_t next = at + 1;
            while (next < size && data[next] == kMarker) {
                ++next;
            }
            if (next >= size) {
                return false;
            }
            // 0xFF 0x00 is a stuffed data byte and 0xD0 to 0xD7 are restart markers; both belong
            // to the scan, so the search resumes after them.
            if (data[next] == 0x00 || (data[next] >= 0xD0 && data[next] <= 0xD7)) {
                at = next + 1;
                continue;
            }
            inScan = false;
            // next - 1 is the last 0xFF before the marker code, so the general marker handling
            // below reads that code as it would outside a scan.
            at = next - 1;
        }
        if (data[at] != kMarker) {
            return false;
        }
        while (at < size && data[at] == kMarker) { // fill bytes
            ++at;
        }
        if (at >= size) {
            return false;
        }
        const unsigned char marker = data[at++];
        // Bytes after the end-of-image marker are never looked at.
        if (marker == kEndOfImage) {
            return true;
        }
        if (hasNoLength(marker)) {
            continue;
        }
        if (at + 2 > size) {
            return false;
        }
        const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
        // A segment longer than the remaining bytes means the data was cut short.
        if (length < 2 || length > size - at) {
            return false;
        }
        at += length;
        // Only a start-of-scan segment is followed by entropy-coded data.
        inScan = marker == kStartOfScan;
    }
    return false;
}

// An absent count compares unequal to both 1 and 3, so an unreadable header gives false.
bool embedsOriginalJpeg(std::optional<int> componentCount) {
    return componentCount == 1 || componentCount == 3;
}

} // namespace modaro::print
