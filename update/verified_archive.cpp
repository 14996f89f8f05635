/*
 * Ties the signature check and the unpacking to one open descriptor. `open` records the file's
 * metadata, verifies the content through that descriptor and hands both to the object, which then
 * owns the descriptor. `extractTo` compares the recorded metadata with the current state on both
 * sides of the unpacking.
 */
#include "update/verified_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "update/signature.h"

namespace nurisol {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::optional<VerifiedArchive> VerifiedArchive::open(const std::filesystem::path& file,
                                                     const std::string& base64Signature,
                                                     const std::string& base64PublicKey) {
  // O_NOFOLLOW makes this fail when the last path component is a symbolic link.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  // Taken before the check: any write from here on moves the change time.
  struct stat verified;
  if (fstat(fd, &verified) != 0 || !openFileSignatureValid(fd, base64Signature, base64PublicKey)) {
    close(fd);
    return std::nullopt;
  }
  return VerifiedArchive(fd, verified);
}

// A descriptor of -1 marks an object that owns nothing, so the moved-from one closes nothing when
// destroyed.
VerifiedArchive::VerifiedArchive(VerifiedArchive&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), verified_(other.verified_) {}

VerifiedArchive& VerifiedArchive::operator=(VerifiedArchive&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    verified_ = other.verified_;
  }
  return *this;
}

VerifiedArchive::~VerifiedArchive() {
  if (fd_ >= 0) close(fd_);
}

bool VerifiedArchive::unchanged() const {
  struct stat now;
  // The change time counts too: setting the modification time back by hand itself moves the change
  // time.
  return fstat(fd_, &now) == 0 && now.st_size == verified_.st_size &&
         sameTime(now.st_mtim, verified_.st_mtim) && sameTime(now.st_ctim, verified_.st_ctim);
}

ExtractResult VerifiedArchive::extractTo(const std::filesystem::path& destination,
                                         ExtractLimits limits) const {
  const ExtractResult changed = {ExtractStatus::Refused,
                                 "the archive was written to after its signature was checked"};
  if (!unchanged()) return changed;
  auto result = extractZip(fd_, destination, limits);
  // A write during the unpacking may have reached the output, so even a successful result is
  // dropped here.
  if (!unchanged()) return changed;
  return result;
}

}  // namespace nurisol
