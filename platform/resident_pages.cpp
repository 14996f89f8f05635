/*
 * Reads the process's own memory map line by line, picks out the readable, unwritable file
 * mappings with a strict parser, and offers each to the kernel for reclaim. The parser works on
 * text alone. A line it rejects is skipped, and a range the kernel refuses is left out of the
 * count.
 */
#include "platform/resident_pages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <charconv>
#include <fstream>
#include <string>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21  // Linux 5.4; the headers of older C libraries lack the name
#endif

namespace nurisol {
namespace {

// Consumes what it returns, so calls must follow the column order; past the end it yields an empty
// view.
std::string_view nextField(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  size_t end = rest.find(' ');
  std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return field;
}

bool hexNumber(std::string_view text, uintptr_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole text must be hex: "7f00" passes, "7f00x" does not.
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

// "start-end perms offset dev inode path"
std::optional<MappedRange> fileBackedReadOnly(std::string_view line) {
  std::string_view rest = line;
  std::string_view range = nextField(rest);
  std::string_view perms = nextField(rest);
  nextField(rest);  // offset
  nextField(rest);  // device
  std::string_view inode = nextField(rest);
  // A path with spaces is cut at the first, harmlessly: its leading slash is enough to tell a file
  // from "[heap]".
  std::string_view path = nextField(rest);
  size_t dash = range.find('-');
  MappedRange r;
  if (dash == std::string_view::npos || !hexNumber(range.substr(0, dash), r.start) ||
      !hexNumber(range.substr(dash + 1), r.end) || r.end <= r.start)
    return std::nullopt;
  // "r-xp" and "r--p" pass; "rw-p" and "---p" do not.
  if (perms.size() != 4 || perms[0] != 'r' || perms[1] != '-') return std::nullopt;
  if (inode.empty() || inode == "0" || path.empty() || path.front() != '/') return std::nullopt;
  return r;
}

int pageOutWhatOnlyThisProcessReads() {
  malloc_trim(0);
  std::ifstream maps("/proc/self/maps");
  int handed = 0;
  for (std::string line; std::getline(maps, line);) {
    auto range = fileBackedReadOnly(line);
    // A kernel without MADV_PAGEOUT says EINVAL: the pages then stay, as before.
    if (range && madvise(reinterpret_cast<void*>(range->start), range->end - range->start,
                         MADV_PAGEOUT) == 0)
      ++handed;
  }
  return handed;
}

}  // namespace nurisol
