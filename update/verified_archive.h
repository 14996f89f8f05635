// A downloaded update archive opened once: its signature is checked on that open file, and it
// is unpacked from the same one, so whatever is put at its name afterwards is never what gets
// unpacked.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "update/archive.h"

namespace nurisol {

class VerifiedArchive {
 public:
  // The archive at `file`, a regular file reached without a link, once its whole content
  // verifies under `base64PublicKey`; nullopt otherwise.
  static std::optional<VerifiedArchive> open(const std::filesystem::path& file,
                                             const std::string& base64Signature,
                                             const std::string& base64PublicKey);

  VerifiedArchive(VerifiedArchive&& other) noexcept;
  VerifiedArchive& operator=(VerifiedArchive&& other) noexcept;
  ~VerifiedArchive();

  // Unpacks the verified file as extractZip does. Refused, too, when the file itself was
  // written to since its signature was checked (its size, modification or change time moved),
  // before the unpacking or while it ran.
  ExtractResult extractTo(const std::filesystem::path& destination,
                          ExtractLimits limits = {}) const;

 private:
  VerifiedArchive(int fd, const struct stat& verified) : fd_(fd), verified_(verified) {}
  bool unchanged() const;

  int fd_ = -1;
  struct stat verified_ = {};
};

}  // namespace nurisol
