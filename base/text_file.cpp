/*
 * Reads and replaces whole files, handing file errors back as values. The writer goes through
 * folder, temporary file, flush, close and rename in that order, and one error variable stops the
 * later steps and triggers the cleanup.
 */
#include "base/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace nurisol {

namespace fs = std::filesystem;

std::string describeError(int error) {
  return std::error_code(error, std::generic_category()).message();
}

std::optional<std::string> readTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::string> writeAtomically(const fs::path& target, const std::string& text) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return ec.message();
  auto temp = target;
  // Kept beside the target because rename cannot cross file systems; the process id keeps two
  // processes off each other's file.
  temp += ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return describeError(errno);
  size_t done = 0;
  int error = 0;
  while (done < text.size() && !error) {
    // A short or interrupted write leaves the remainder for the next turn.
    auto n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += n;
  }
  if (!error && fsync(fd) != 0) error = errno;
  // Closes even after a failure, but the first error is the one reported.
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    unlink(temp.c_str());
    return describeError(error);
  }
  return std::nullopt;
}

}  // namespace nurisol
