#include "downloads/names.h"

#include <string_view>

namespace nurisol {
namespace {

// The longest file name Linux file systems take, in bytes.
constexpr size_t kMaxNameBytes = 255;
// An extension is kept apart only when it leaves this much room for the rest of the name.
constexpr size_t kMinStemBytes = 16;

// `text` cut to at most `bytes` bytes, never inside a UTF-8 sequence (at most three
// continuation bytes are given back, so other bytes are cut as they come).
std::string_view cutUtf8(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i)
    --end;
  return text.substr(0, end);
}

struct NameParts {
  std::string_view stem;
  std::string_view extension;  // with its dot; empty when there is none
};

NameParts split(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, ""};
  return {name.substr(0, dot), dot + 1 < name.size() ? name.substr(dot) : ""};
}

// stem + suffix + extension in at most kMaxNameBytes. The stem gives way; an extension too
// long to leave room for a stem gives way with it.
std::string fitName(NameParts parts, std::string_view suffix) {
  std::string stem(parts.stem), extension(parts.extension);
  if (stem.size() + suffix.size() + extension.size() <= kMaxNameBytes)
    return stem + std::string(suffix) + extension;
  if (suffix.size() + extension.size() + kMinStemBytes > kMaxNameBytes) {
    stem += extension;
    extension.clear();
  }
  size_t room = kMaxNameBytes - suffix.size() - extension.size();
  return std::string(cutUtf8(stem, room)) + std::string(suffix) + extension;
}

// The name itself when it is short enough.
std::string shortened(const std::string& name) {
  return name.size() <= kMaxNameBytes ? name : fitName(split(name), "");
}

}  // namespace

std::filesystem::path freeDownloadPath(const std::filesystem::path& folder,
                                       const std::string& suggested, const PathTaken& taken) {
  NameParts parts = split(suggested);
  std::filesystem::path candidate = folder / shortened(suggested);
  for (long counter = 2; taken(candidate); ++counter)
    candidate = folder / fitName(parts, " (" + std::to_string(counter) + ")");
  return candidate;
}

std::string safeDownloadName(const std::string& suggested) {
  std::string name = suggested.substr(suggested.find_last_of('/') + 1);
  if (name.empty() || name == "." || name == "..") return "download";
  return shortened(name);
}

}  // namespace nurisol
