#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace modaro::vision {

inline const std::string setupCommand = "tools/setup.sh";

// Where the models are: MODARO_MODELS when set, else the bundle's resources/models.
std::filesystem::path modelsFolder();

// Checks one model file against the SHA-256 recorded in the folder's SHA256SUMS list.
// Gives an error text naming the file and the set-up command, or nothing when it matches.
std::optional<std::string> checkModelFile(const std::filesystem::path& folder,
                                          const std::string& name);

// The build also writes each ONNX model in ONNX Runtime's own format, under the model's name
// with this suffix: it loads several times faster (nothing to parse or copy; the weights
// are read from the mapped file).
inline const std::string preparedModelSuffix = ".ort";

// The file to load for a model that passed checkModelFile: its prepared form when that is
// present and matches its recorded checksum, else the model file itself.
std::filesystem::path loadableModelFile(const std::filesystem::path& folder,
                                        const std::string& name);

// The error text for a model that is missing, damaged or does not load.
std::string modelProblem(const std::filesystem::path& file, const std::string& detail);

} // namespace modaro::vision
