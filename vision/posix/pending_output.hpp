#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace modaro::vision {

// A file about to be written at an output path, held as a hidden temporary file in the
// output's folder until it is complete. Made before the work that fills it, so a missing,
// read-only or full folder and a path that must not be replaced are told at once, not after
// the work. Until `commit`, the temporary file is removed when this is dropped and when the
// process is ended by SIGTERM, SIGINT or SIGHUP; the output path is left as it was.
// One at a time per process: the signal handler knows one file.
class PendingOutput {
public:
    // Checks `output` (never a link, a device, a FIFO, a folder or the file of `input`)
    // and creates the temporary file; or gives the message that ends the command.
    static std::variant<std::unique_ptr<PendingOutput>, std::string>
    create(const std::filesystem::path& output, const std::filesystem::path& input);

    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Writes `bytes` to the temporary file, flushes it to the disk and renames it over the
    // output path, checked once more. Gives the failure's message, or nothing.
    std::optional<std::string> commit(std::span<const std::uint8_t> bytes);

private:
    PendingOutput(std::filesystem::path output, int descriptor, std::uint64_t inputDevice,
                  std::uint64_t inputInode, bool inputKnown);
    std::string failure(const std::string& reason) const;

    std::filesystem::path output_;
    int descriptor_;
    std::uint64_t inputDevice_;
    std::uint64_t inputInode_;
    bool inputKnown_;
    bool committed_ = false;
};

} // namespace modaro::vision
