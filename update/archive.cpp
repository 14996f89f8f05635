#include "update/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace nurisol {
namespace {

namespace fs = std::filesystem;

constexpr int kSecureFlags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                             ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;

ExtractResult refused(std::string detail) { return {ExtractStatus::Refused, std::move(detail)}; }
ExtractResult cannotStart(std::string detail) {
  return {ExtractStatus::CannotStart, std::move(detail)};
}

// The components of a relative path, without empty ones and ".".
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

std::string namingProblem(const char* name) {
  if (!name || !*name) return "an entry without a usable name";
  std::string_view path(name);
  if (path.front() == '/') return "absolute path " + std::string(path);
  for (auto part : components(path))
    if (part == "..") return "\"..\" in " + std::string(path);
  return {};
}

// A link's target, read from the folder that holds the link, must never climb above the
// root, even on the way (`linkPath` is relative to the root). Absolute targets never stay.
// (Chains of links are checked again on disk once everything is unpacked.)
bool linkStaysInside(std::string_view linkPath, const char* target) {
  if (!target || !*target || target[0] == '/') return false;
  auto above = static_cast<long>(components(linkPath).size()) - 1;
  for (auto part : components(target)) {
    if (part != "..")
      ++above;
    else if (--above < 0)
      return false;
  }
  return true;
}

std::string entryProblem(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  if (auto problem = namingProblem(name); !problem.empty()) return problem;
  if (archive_entry_hardlink(entry)) return "hard link " + std::string(name);
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      return {};
    case AE_IFLNK:
      if (linkStaysInside(name, archive_entry_symlink(entry))) return {};
      return "link pointing outside: " + std::string(name);
    default:
      return "device, fifo or socket " + std::string(name);
  }
}

std::string errorOf(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

struct Reader {
  archive* a = archive_read_new();
  ~Reader() {
    if (a) archive_read_free(a);
  }
};
struct Writer {
  archive* a = archive_write_disk_new();
  ~Writer() {
    if (a) archive_write_free(a);
  }
};

// Names in the archive are UTF-8; libarchive converts them to the thread's locale, which
// must therefore be a UTF-8 one whatever the process was started with.
struct Utf8Locale {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  locale_t previous = utf8 ? uselocale(utf8) : locale_t(0);
  ~Utf8Locale() {
    if (!utf8) return;
    uselocale(previous);
    freelocale(utf8);
  }
};

// `left` is what the byte limit still allows; the sizes an entry declares are not trusted.
ExtractResult copyData(archive* in, archive* out, uint64_t& left) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    int r = archive_read_data_block(in, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return {};
    if (r != ARCHIVE_OK) return refused(errorOf(in));
    if (size > left) return refused("more unpacked bytes than allowed");
    left -= size;
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK)
      return refused(errorOf(out));
  }
}

// Runs on a thread of its own whose working folder is the destination, so that entry names
// stay relative and the secure flags judge them as they are in the archive. That thread's
// working folder and umask are unshared from the process: nothing else sees the change.
ExtractResult extractHere(const fs::path& root, int source, ExtractLimits limits) {
  if (unshare(CLONE_FS) != 0 || chdir(root.c_str()) != 0)
    return cannotStart(std::string("working folder: ") + std::strerror(errno));
  Utf8Locale locale;
  Reader in;
  Writer out;
  if (!in.a || !out.a) return cannotStart("no memory for the archive reader");
  archive_read_support_format_zip(in.a);
  archive_write_disk_set_options(out.a, kSecureFlags);
  // libarchive reads on from the file's offset, which someone may have moved.
  if (lseek(source, 0, SEEK_SET) != 0) return refused("the archive cannot be read from its start");
  if (archive_read_open_fd(in.a, source, 64 * 1024) != ARCHIVE_OK) return refused(errorOf(in.a));
  archive_entry* entry = nullptr;
  size_t entries = 0;
  uint64_t bytesLeft = limits.bytes;
  for (;;) {
    int r = archive_read_next_header(in.a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return refused(errorOf(in.a));
    if (++entries > limits.entries) return refused("more entries than allowed");
    if (auto problem = entryProblem(entry); !problem.empty()) return refused(problem);
    if (archive_entry_size(entry) > 0 &&
        static_cast<uint64_t>(archive_entry_size(entry)) > bytesLeft)
      return refused("more unpacked bytes than allowed");
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    if (archive_write_header(out.a, entry) != ARCHIVE_OK) return refused(errorOf(out.a));
    if (archive_entry_size(entry) > 0)
      if (auto copied = copyData(in.a, out.a, bytesLeft); copied.status != ExtractStatus::Done)
        return copied;
    if (archive_write_finish_entry(out.a) != ARCHIVE_OK) return refused(errorOf(out.a));
  }
  if (archive_write_close(out.a) != ARCHIVE_OK) return refused(errorOf(out.a));
  return {};
}

bool within(const fs::path& path, const fs::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// Every link, whether its target exists or not: read from the link's own folder, its target
// never climbs above `root`, and followed on disk as far as it exists (through other links),
// it still lands inside. A dangling link is judged by where it points: something may be put
// there later.
ExtractResult checkLinksOnDisk(const fs::path& root) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    auto outside = refused("link pointing outside: " + it->path().string());
    auto target = fs::read_symlink(it->path(), ec);
    if (ec || !linkStaysInside(it->path().lexically_relative(root).native(), target.c_str()))
      return outside;
    auto resolved = fs::weakly_canonical(it->path().parent_path() / target, ec);
    if (ec || !within(resolved, root)) return outside;
  }
  if (ec) return refused("cannot look through the unpacked files: " + ec.message());
  return {};
}

}  // namespace

bool linksStayInside(const fs::path& folder) {
  std::error_code ec;
  auto root = fs::canonical(folder, ec);
  return !ec && checkLinksOnDisk(root).status == ExtractStatus::Done;
}

ExtractResult extractZip(const fs::path& archive, const fs::path& destination,
                         ExtractLimits limits) {
  int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refused("cannot open the archive: " + std::string(std::strerror(errno)));
  auto result = extractZip(fd, destination, limits);
  close(fd);
  return result;
}

ExtractResult extractZip(int archive, const fs::path& destination, ExtractLimits limits) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  auto root = fs::canonical(destination, ec);
  if (ec) return cannotStart("destination: " + ec.message());
  ExtractResult result;
  try {
    std::thread worker([&] { result = extractHere(root, archive, limits); });
    worker.join();
  } catch (const std::system_error& e) {
    return cannotStart(e.what());
  }
  if (result.status != ExtractStatus::Done) return result;
  return checkLinksOnDisk(root);
}

}  // namespace nurisol
