// Zip archives written with libarchive, and the app folder an update archive holds.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_files.h"

namespace nurisol::testing_support {

namespace fs = std::filesystem;

struct ZipEntry {
  std::string name;
  mode_t type = AE_IFREG;
  std::string contentOrTarget;  // a link's target for AE_IFLNK
  mode_t perm = 0644;
};

inline void makeZip(const fs::path& file, const std::vector<ZipEntry>& entries) {
  archive* zip = archive_write_new();
  ASSERT_EQ(archive_write_set_format_zip(zip), ARCHIVE_OK);
  archive_write_set_options(zip, "hdrcharset=UTF-8");
  ASSERT_EQ(archive_write_open_filename(zip, file.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.perm);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.contentOrTarget.c_str());
    if (e.type == AE_IFREG) archive_entry_set_size(entry, e.contentOrTarget.size());
    ASSERT_EQ(archive_write_header(zip, entry), ARCHIVE_OK) << archive_error_string(zip);
    if (e.type == AE_IFREG)
      archive_write_data(zip, e.contentOrTarget.data(), e.contentOrTarget.size());
    archive_entry_free(entry);
  }
  ASSERT_EQ(archive_write_close(zip), ARCHIVE_OK);
  archive_write_free(zip);
}

// Rewrites the Unix mode of the first entry in the central directory: what a hand-made zip
// can claim that libarchive's writer refuses to produce.
inline void setFirstEntryMode(const fs::path& file, uint32_t mode) {
  std::string bytes = readAll(file);
  auto central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  bytes[central + 5] = 3;  // made by: Unix
  uint32_t attributes = mode << 16;
  for (int i = 0; i < 4; ++i) bytes[central + 38 + i] = static_cast<char>(attributes >> (8 * i));
  writeFile(file, bytes);
}

inline const std::vector<ZipEntry> kGoodBundle = {
    {"누리솔.app/", AE_IFDIR, "", 0755},
    {"누리솔.app/nurisol", AE_IFREG, "#!/bin/sh\necho new\n", 0755},
    {"누리솔.app/nurisol-main", AE_IFREG, "#!/bin/sh\necho main\n", 0755},
    {"누리솔.app/Info.json", AE_IFREG, R"({"CFBundleVersion": "11"})", 0644},
    {"누리솔.app/helper", AE_IFREG, "set-id bits never survive", 04755},
    {"누리솔.app/icon.svg", AE_IFLNK, "share/../Info.json"},
    {"누리솔.app/share/", AE_IFDIR, "", 0755},
};

}  // namespace nurisol::testing_support
