// Unpacking a downloaded zip archive, confined to one folder.
#pragma once

#include <filesystem>
#include <string>

namespace nurisol {

enum class ExtractStatus {
  Done,
  CannotStart,  // the unpacking could not begin (destination unusable, no resources)
  Refused,      // not a readable zip, or an entry that would land outside the destination
};

struct ExtractResult {
  ExtractStatus status = ExtractStatus::Done;
  std::string detail;  // why it failed (for diagnostics, not for the user); empty when Done
};

// Unpacks the zip at `archive` into `destination` (created when missing). Only folders,
// regular files and symbolic links that stay inside are accepted: an entry with a ".."
// component or an absolute path, a link pointing outside, a hard link, a device, a fifo or
// a socket refuses the whole archive. File modes keep their permission bits (executable
// included, set-id bits never), masked by the umask. Whatever was unpacked before a
// refusal stays where it is; it never lies outside `destination`.
ExtractResult extractZip(const std::filesystem::path& archive,
                         const std::filesystem::path& destination);

}  // namespace nurisol
