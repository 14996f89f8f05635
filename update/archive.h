// Unpacking a downloaded zip archive, confined to one folder.
#pragma once

#include <cstddef>
#include <cstdint>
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

// An app folder holds a few dozen files of a few megabytes: anything far beyond is a zip bomb
// or a mistake, and must not fill the disk or take hours first.
inline constexpr size_t kMaxArchiveEntries = 10'000;
inline constexpr uint64_t kMaxUnpackedBytes = uint64_t{1} << 30;

struct ExtractLimits {
  size_t entries = kMaxArchiveEntries;  // entries of any kind
  uint64_t bytes = kMaxUnpackedBytes;   // file contents written, all files together
};

// Unpacks the zip at `archive` into `destination` (created when missing). Only folders,
// regular files and symbolic links that stay inside are accepted: an entry with a ".."
// component or an absolute path, a link pointing outside, a hard link, a device, a fifo or
// a socket refuses the whole archive. File modes keep their permission bits (executable
// included, set-id bits never), masked by the umask. Whatever was unpacked before a
// refusal stays where it is; it never lies outside `destination`. More entries or more
// bytes than `limits` allow refuse it too, as soon as the limit is passed.
ExtractResult extractZip(const std::filesystem::path& archive,
                         const std::filesystem::path& destination, ExtractLimits limits = {});

// The same from a file already open for reading (`archive` stays open; it is read from its
// start whatever its offset).
ExtractResult extractZip(int archive, const std::filesystem::path& destination,
                         ExtractLimits limits = {});

// True when every symbolic link under `folder`, whether its target exists or not, stays
// inside: its target, read from the link's own folder, never climbs above `folder` (an
// absolute target never stays), and followed on disk as far as it exists it lands inside
// `folder` (a folder that cannot be looked through all the way is false). Run on the unpacked
// app folder itself: a link that stays in the unpacking folder but leaves the app folder
// would point beside the app once installed, at whatever is put there.
bool linksStayInside(const std::filesystem::path& folder);

}  // namespace nurisol
