// Small files the app reads and writes whole: Info.json, desktop entries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nurisol {

// An errno value as the system words it, in the user's language.
std::string describeError(int error);

// The file's bytes; nullopt when it cannot be read.
std::optional<std::string> readTextFile(const std::filesystem::path& path);

// Written in full to a temporary file, flushed to disk, then renamed over the target (its
// folder created when missing), so a crash leaves the old file or the new one. nullopt on
// success, else the error's description.
std::optional<std::string> writeAtomically(const std::filesystem::path& target,
                                           const std::string& text);

}  // namespace nurisol
