/*
 * Follows an update from the manifest check to the swapped app folder, using real zips, freshly
 * made signing keys and the real shell script instead of fakes. The helpers build on each other:
 * makeZip writes an archive, sign covers its bytes, and InstallSite passes both to
 * prepareHandover, which answers with a failure text or a command. SwapSite then runs such a
 * command against small fake apps and compares tree snapshots from before and after. Tests share
 * no files, because each works in its own scratch folder; the tables mostly build a fresh site or
 * subfolder per case.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "base/private_file.h"
#include "base/process.h"
#include "base/text_file.h"
#include "scratch_dir.h"
#include "update/archive.h"
#include "update/installer_plan.h"
#include "update/manifest.h"
#include "update/signature.h"
#include "update/verified_archive.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------
// Helpers: a fresh folder per test, whole-file reads and writes, a snapshot of a tree.

std::string readAll(const fs::path& file) { return readTextFile(file).value_or(""); }

// Creates missing parent folders and replaces old content. The stream is a temporary, so it is
// flushed and closed at the end of its statement, before the mode is set. Setting the mode
// explicitly makes it exact whatever the umask is, which the permission tests rely on.
void writeFile(const fs::path& file, const std::string& content, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  fs::permissions(file, mode);
}

// Every entry below `root`: its type, permission bits and content (or link target).
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  // A missing root gives an empty map instead of an exception; SwapSite::prepare relies on this
  // when a case has no new app.
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // The status of the entry itself, not of what it points at, so a link and a plain copy of its
    // target give different snapshots.
    auto status = it->symlink_status();
    std::string what = std::to_string(static_cast<int>(status.type())) + ":" +
                       std::to_string(static_cast<unsigned>(status.permissions()));
    if (fs::is_symlink(status))
      what += " -> " + fs::read_symlink(it->path()).string();
    else if (fs::is_regular_file(status))
      what += " " + readAll(it->path());
    // Keys are relative to the root, so the same tree compares equal in two places: the new app is
    // recorded in the working folder and compared later at the installed path. The root's own mode
    // is not part of the snapshot.
    tree[fs::relative(it->path(), root).string()] = what;
  }
  return tree;
}

// Lists one level only, sorted because directory iteration has no fixed order. Comparing the whole
// list also catches leftovers that a test would not think to look for by name.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

// ---------------------------------------------------------------------------------------
// Manifest and check

Config checkConfig(int64_t build = 10) {
  // Version 1.3 and the default build 10 are spelled out in the alert texts expected below, so
  // changing them here means changing those texts too.
  Config c = makeConfig({"1.3", build}, {"nurisol.kr", "https://nurisol.kr"});
  return c;
}

TEST(ManifestTest, UrlsCarryThePlatformNamesAndTheTimeInWholeSeconds) {
  using std::chrono::system_clock;
  // Fractions of a second are cut off, not rounded: 1700000000.999 still gives 1700000000, and the
  // value moves on only at the next whole second.
  const std::pair<system_clock::time_point, int64_t> times[] = {
      {system_clock::time_point{}, 0},
      {system_clock::time_point{1700000000s + 999ms}, 1700000000},
      {system_clock::time_point{1700000001s}, 1700000001},
  };
  for (const auto& [now, seconds] : times) EXPECT_EQ(timeParameter(now), seconds);
  EXPECT_EQ(manifestUrl("https://nurisol.kr", 1700000000),
            "https://nurisol.kr/talk/app/nurisol-linux.json?t=1700000000");
  EXPECT_EQ(archiveUrl("https://localhost:8443", 42),
            "https://localhost:8443/talk/app/nurisol-linux.zip?t=42");
}

TEST(ManifestTest, ReadsLooselyAndFailsOnlyWithoutAJsonObject) {
  // Two kinds of bad input are kept apart. A body that is not a complete JSON object gives no
  // manifest at all, while a field that is missing or of the wrong type falls back to its default:
  // build 0, name "?", empty notes and sig. Fractions are cut toward zero, so 12.9 becomes 12 and
  // -2.5 becomes -2, and true counts as 1.
  const std::pair<std::optional<std::string>, std::optional<Manifest>> cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"<html><body>404 Not Found</body></html>", std::nullopt},
      {R"([{"build": 12}])", std::nullopt},
      {R"("build")", std::nullopt},
      {"12", std::nullopt},
      {R"({"build": 12)", std::nullopt},
      {"{}", Manifest{0, "?", "", ""}},
      {R"({"build": 12, "name": "1.4", "notes": "고침", "sig": "c2ln", "x": 1})",
       Manifest{12, "1.4", "고침", "c2ln"}},
      {R"({"build": "12"})", Manifest{0, "?", "", ""}},  // digits in a string are no number
      {R"({"build": 12.9})", Manifest{12, "?", "", ""}},
      {R"({"build": -2.5})", Manifest{-2, "?", "", ""}},
      {R"({"build": true})", Manifest{1, "?", "", ""}},
      {R"({"build": null, "name": 14, "notes": ["a"], "sig": 5})", Manifest{0, "?", "", ""}},
  };
  for (const auto& [body, expected] : cases)
    EXPECT_EQ(readManifest(body), expected) << body.value_or("(no body)");
}

TEST(ManifestTest, CheckAnswersWithTheExactAlerts) {
  const AlertText upToDate{"최신 판이에요",
                           "지금 판 1.3 (10) 이 가장 새 판이에요.\n"
                           "대화 화면은 사이트에서 바로 새것으로 열려요.",
                           {}};
  // The text ends in a line break because the transfer error is appended straight after it, as in
  // the offline case. Without an error, as for an HTML page, the break stays at the end.
  const AlertText failedFixed{
      "업데이트 확인 실패", "사이트에 연결하지 못했어요. 인터넷을 확인해 주세요.\n", {}};
  // The order matters to whoever handles the answer: the choice is reported by index, and index 0
  // is the one that starts the installation.
  const std::vector<std::string> offerButtons{"지금 업데이트", "나중에"};
  struct Case {
    const char* what;
    std::optional<std::string> body;
    std::optional<std::string> error;
    bool quiet;
    CheckOutcome outcome;
    AlertText alert;
  };
  // The quiet flag affects only answers without a newer build: UpToDate and Failure both become
  // Nothing with an empty alert. An offer looks the same in a quiet check as in a loud one.
  const Case cases[] = {
      {"same build, loud", R"({"build": 10})", {}, false, CheckOutcome::UpToDate, upToDate},
      {"same build, quiet", R"({"build": 10})", {}, true, CheckOutcome::Nothing, {}},
      {"older build, loud", R"({"build": 3})", {}, false, CheckOutcome::UpToDate, upToDate},
      {"newer build, quiet",
       R"({"build": 11, "name": "1.4", "notes": "빨라졌어요"})",
       {},
       true,
       CheckOutcome::Offer,
       {"누리솔 새 판 1.4 이 있어요 (지금 1.3)",
        "빨라졌어요\n\n[지금 업데이트] 를 누르면 받아서 바꿔 깔고 다시 켜요.", offerButtons}},
      {"newer build without name or notes",
       R"({"build": 11})",
       {},
       false,
       CheckOutcome::Offer,
       {"누리솔 새 판 ? 이 있어요 (지금 1.3)",
        "\n\n[지금 업데이트] 를 누르면 받아서 바꿔 깔고 다시 켜요.", offerButtons}},
      {"build as a string of digits, loud",
       R"({"build": "99"})",
       {},
       false,
       CheckOutcome::UpToDate,
       upToDate},
      {"build as a string of digits, quiet",
       R"({"build": "99"})",
       {},
       true,
       CheckOutcome::Nothing,
       {}},
      {"an HTML error page, loud",
       "<html>404</html>",
       {},
       false,
       CheckOutcome::Failure,
       failedFixed},
      {"an HTML error page, quiet", "<html>404</html>", {}, true, CheckOutcome::Nothing, {}},
      {"a JSON array, loud", "[]", {}, false, CheckOutcome::Failure, failedFixed},
      {"offline, loud",
       {},
       "인터넷 연결이 끊겼어요",
       false,
       CheckOutcome::Failure,
       {"업데이트 확인 실패",
        "사이트에 연결하지 못했어요. 인터넷을 확인해 주세요.\n인터넷 연결이 끊겼어요",
        {}}},
      {"offline, quiet", {}, "인터넷 연결이 끊겼어요", true, CheckOutcome::Nothing, {}},
      {"no body and no error, loud", {}, {}, false, CheckOutcome::Failure, failedFixed},
  };
  for (const auto& c : cases) {
    auto answer = answerCheck(checkConfig(), c.body, c.error, c.quiet);
    EXPECT_EQ(answer.outcome, c.outcome) << c.what;
    EXPECT_EQ(answer.alert, c.alert) << c.what;
  }
}

TEST(ManifestTest, OfferCarriesTheSignatureAndANegativeBuildIsOfferedBuildZero) {
  auto offer = answerCheck(checkConfig(), R"({"build": 11, "sig": "AAAA"})", {}, true);
  EXPECT_EQ(offer.manifest.sig, "AAAA");
  EXPECT_EQ(offer.manifest.build, 11);
  // An empty object reads as build 0. Against a running build of -1 that is newer, since 0 > -1,
  // so it is offered; against build 0 it is equal and therefore up to date.
  EXPECT_EQ(answerCheck(checkConfig(-1), "{}", {}, true).outcome, CheckOutcome::Offer);
  EXPECT_EQ(answerCheck(checkConfig(0), "{}", {}, false).outcome, CheckOutcome::UpToDate);
}

TEST(ManifestTest, ThePackageChannelOnlyAnnouncesANewerBuild) {
  Config package = checkConfig();  // 1.3, build 10
  package.channel = Channel::Package;
  // The single button only acknowledges the message. A package install is told where to get the
  // new build and has no button that would start replacing the app.
  const AlertText notice{"누리솔 새 판 1.4 이 있어요 (지금 1.3)",
                         "빨라졌어요\n\n시스템에 깔린 앱이라 스스로 바꿔 깔지 않아요. "
                         "소프트웨어 업데이트(또는 apt)로 새 판을 받아 주세요.",
                         {"확인"}};
  const std::string newer = R"({"build": 11, "name": "1.4", "notes": "빨라졌어요"})";
  struct Case {
    std::optional<std::string> body;
    bool quiet;
    CheckOutcome outcome;
  };
  const Case cases[] = {
      {newer, true, CheckOutcome::Notice},
      {newer, false, CheckOutcome::Notice},
      {R"({"build": 10})", false, CheckOutcome::UpToDate},
      {R"({"build": 10})", true, CheckOutcome::Nothing},
      {"<html>404</html>", false, CheckOutcome::Failure},
      {"<html>404</html>", true, CheckOutcome::Nothing},
  };
  for (const auto& c : cases) {
    auto answer = answerCheck(package, c.body, {}, c.quiet);
    // The same body is also put to the folder channel, so the cases without a newer build are
    // checked against its answer instead of repeating the alert texts here.
    auto folder = answerCheck(checkConfig(), c.body, {}, c.quiet);
    EXPECT_EQ(answer.outcome, c.outcome) << *c.body << c.quiet;
    if (c.outcome == CheckOutcome::Notice) {
      EXPECT_EQ(answer.alert, notice);
      EXPECT_EQ(folder.outcome, CheckOutcome::Offer);
    } else {  // everything but a newer build reads as in the folder channel
      EXPECT_EQ(answer.outcome, folder.outcome) << *c.body << c.quiet;
      EXPECT_EQ(answer.alert, folder.alert) << *c.body << c.quiet;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Signatures

struct KeyPair {
  std::string publicKey;  // base64
  // crypto_sign_keypair writes a full secret key through a bare pointer and cannot check the room,
  // so the buffer must have its final size before the call.
  std::vector<unsigned char> secret = std::vector<unsigned char>(crypto_sign_SECRETKEYBYTES);
};

std::string base64(const unsigned char* bytes, size_t size) {
  // The encoded length counts the terminating NUL, and sodium_bin2base64 needs room for it. A
  // 64-byte signature takes 88 characters plus the NUL, 89 in all; a 32-byte public key takes 44
  // plus one.
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

KeyPair newKeyPair() {
  // sodium_init returns 0 the first time and 1 when the library is already initialised, so both
  // pass and the call may be repeated for each key. sign() does not initialise anything itself and
  // counts on its key having been made here.
  EXPECT_GE(sodium_init(), 0);
  KeyPair pair;
  unsigned char pub[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_keypair(pub, pair.secret.data());
  pair.publicKey = base64(pub, sizeof pub);
  return pair;
}

// Gives a detached signature over exactly these bytes, in base64. Its length is fixed, so the
// length output is left null. Files must be written completely before they are read back and
// signed, or the signature covers something else.
std::string sign(const KeyPair& key, const std::string& data) {
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), key.secret.data());
  return base64(sig, sizeof sig);
}

TEST(SignatureTest, OnlyTheRightKeyOverTheSameBytesVerifies) {
  auto key = newKeyPair();
  auto other = newKeyPair();
  const std::string data = "PK\x03\x04 the archive bytes";
  auto good = sign(key, data);
  std::string flippedData = data;
  // Flips the lowest bit of the byte at index 5, turning 't' into 'u' and leaving the length
  // unchanged.
  flippedData[5] ^= 1;
  std::string flippedSig = good;
  // The replacement is another base64 letter and differs from the old one in either branch. The
  // text therefore still decodes to 64 bytes, and the case fails in the signature check, not in
  // the decoding.
  flippedSig[10] = flippedSig[10] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string data, sig, key;
    bool valid;
  };
  // The malformed cases each break one length or format rule. A signature cut to 84 of its 88
  // characters still decodes cleanly, but to 63 bytes instead of 64. The signature used as a key
  // is valid base64 too, with 64 bytes where 32 are needed.
  const Case cases[] = {
      {"good", data, good, key.publicKey, true},
      {"another key", data, good, other.publicKey, false},
      {"a flipped byte in the data", flippedData, good, key.publicKey, false},
      {"a flipped character in the signature", data, flippedSig, key.publicKey, false},
      {"no signature", data, "", key.publicKey, false},
      {"no key", data, good, "", false},
      {"signature not base64", data, "!!" + good.substr(2), key.publicKey, false},
      {"signature cut short", data, good.substr(0, 84), key.publicKey, false},
      {"signature with text after it", data, good + "AAAA", key.publicKey, false},
      {"key with a line break", data, good, key.publicKey + "\n", false},
      {"the signature as key", data, good, good, false},
  };
  for (const auto& c : cases) EXPECT_EQ(signatureValid(c.data, c.sig, c.key), c.valid) << c.what;
}

TEST(SignatureTest, VerifiesWhatOpensslSignsWithTheDevelopmentKey) {
  // Made by tools/release's signing step:
  //   openssl pkeyutl -sign -inkey tools/standin/dev-update-key.pem -rawin -in msg
  // with data/dev-update-key.pub as the public key.
  const std::string devKey = "LgqQdUP8aISRAceMTWL9TXALB/n6BYpFYmB6wqM7lWk=";
  // A fixed signature from another implementation. The other tests sign and verify with libsodium
  // on both sides, so a mistake shared by both would go unnoticed there.
  const std::string sig =
      "kSehQJ6cPPZrDdxc9DLH1IA2YU0+tn0MQAlTeIgDjhxivhTehe/VVTyRFHJFdiEIOTNQO2SE7g7N0wpmxSepBg==";
  EXPECT_TRUE(signatureValid("nurisol update signing check\n", sig, devKey));
  // Only the final line break is missing, and that is enough: the signature covers the exact
  // bytes, with no trimming of whitespace.
  EXPECT_FALSE(signatureValid("nurisol update signing check", sig, devKey));
}

TEST(SignatureTest, FilesAreVerifiedWhole) {
  auto key = newKeyPair();
  ScratchDir dir("sig");
  // Large enough to span many memory pages, with one differing byte well inside, so a check that
  // stopped after the first block or skipped a part would not match.
  std::string content(300000, 'z');
  content[123456] = 'y';
  writeFile(dir / "u.zip", content);
  EXPECT_TRUE(fileSignatureValid(dir / "u.zip", sign(key, content), key.publicKey));
  EXPECT_FALSE(fileSignatureValid(dir / "u.zip", sign(key, content.substr(1)), key.publicKey));
  // The signature is valid for empty content on purpose. If a missing file were treated as an
  // empty one, this check would pass, so the refusal has to come from the file not being there.
  EXPECT_FALSE(fileSignatureValid(dir / "missing.zip", sign(key, ""), key.publicKey));
}

// The file is mapped, not read: an empty one has nothing to map and is still checked, and only
// a regular file reached without a link is checked at all.
TEST(SignatureTest, OnlyARegularFileIsVerifiedAndAnEmptyOneToo) {
  auto key = newKeyPair();
  ScratchDir dir("sig-kinds");
  writeFile(dir / "empty.zip", "");
  writeFile(dir / "u.zip", "signed bytes");
  fs::create_symlink(dir / "u.zip", dir / "link.zip");
  fs::create_directory(dir / "folder.zip");
  const std::string sigEmpty = sign(key, ""), sigBytes = sign(key, "signed bytes");
  EXPECT_TRUE(fileSignatureValid(dir / "empty.zip", sigEmpty, key.publicKey));
  EXPECT_FALSE(fileSignatureValid(dir / "empty.zip", sigBytes, key.publicKey));
  EXPECT_TRUE(fileSignatureValid(dir / "u.zip", sigBytes, key.publicKey));
  // The bytes behind the link do match this signature, so the refusal is due to the link itself.
  // The folder below gets a signature over nothing for the same reason: it must not pass as an
  // empty file.
  EXPECT_FALSE(fileSignatureValid(dir / "link.zip", sigBytes, key.publicKey));
  EXPECT_FALSE(fileSignatureValid(dir / "folder.zip", sign(key, ""), key.publicKey));
}

// ---------------------------------------------------------------------------------------
// Zip archives, written with libarchive

struct ZipEntry {
  std::string name;
  mode_t type = AE_IFREG;
  std::string contentOrTarget;  // a link's target for AE_IFLNK
  // Permission bits only, as the file type travels in its own field. Set-id bits may be included,
  // as in 04755.
  mode_t perm = 0644;
};

// The ASSERT macros return from this function only. After a failed one the test is marked as
// failed, but the caller carries on with an archive that may be incomplete or missing.
void makeZip(const fs::path& file, const std::vector<ZipEntry>& entries) {
  archive* zip = archive_write_new();
  ASSERT_EQ(archive_write_set_format_zip(zip), ARCHIVE_OK);
  // Stores the Korean entry names as UTF-8 whatever locale the test runs in; the bundle is later
  // looked up by exactly these names.
  archive_write_set_options(zip, "hdrcharset=UTF-8");
  ASSERT_EQ(archive_write_open_filename(zip, file.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.perm);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.contentOrTarget.c_str());
    // The size is part of the entry's header, so it must be set before archive_write_header.
    // Folders and links carry no data and skip both this and the write below.
    if (e.type == AE_IFREG) archive_entry_set_size(entry, e.contentOrTarget.size());
    ASSERT_EQ(archive_write_header(zip, entry), ARCHIVE_OK) << archive_error_string(zip);
    if (e.type == AE_IFREG)
      archive_write_data(zip, e.contentOrTarget.data(), e.contentOrTarget.size());
    archive_entry_free(entry);
  }
  // Closing writes the central directory at the end of the file. Until then the archive is
  // incomplete, so callers may read or sign it only after this function has returned.
  ASSERT_EQ(archive_write_close(zip), ARCHIVE_OK);
  archive_write_free(zip);
}

// Rewrites the Unix mode of the first entry in the central directory: what a hand-made zip
// can claim that libarchive's writer refuses to produce.
void setFirstEntryMode(const fs::path& file, uint32_t mode) {
  std::string bytes = readAll(file);
  // The four bytes that start a central directory record. The first match is the first entry's
  // record, provided the bytes do not also turn up in earlier entry data, which holds for the
  // small archives patched here.
  auto central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  bytes[central + 5] = 3;  // made by: Unix
  // The external attributes keep the Unix mode in their upper 16 bits, at offset 38 of the record
  // and in little-endian order. For mode 0060644, which is 0x61A4, the value is 0x61A40000 and the
  // bytes written are 00 00 A4 61.
  uint32_t attributes = mode << 16;
  for (int i = 0; i < 4; ++i) bytes[central + 38 + i] = static_cast<char>(attributes >> (8 * i));
  writeFile(file, bytes);
}

// A complete bundle that several tests vary by one entry. The icon link is listed before share/,
// the folder its path runs through, so unpacking cannot depend on a link's target being there
// already. The build in Info.json has to stay above the running build that InstallSite uses.
const std::vector<ZipEntry> kGoodBundle = {
    {"누리솔.app/", AE_IFDIR, "", 0755},
    {"누리솔.app/nurisol", AE_IFREG, "#!/bin/sh\necho new\n", 0755},
    {"누리솔.app/nurisol-main", AE_IFREG, "#!/bin/sh\necho main\n", 0755},
    {"누리솔.app/Info.json", AE_IFREG, R"({"CFBundleVersion": "11"})", 0644},
    {"누리솔.app/helper", AE_IFREG, "set-id bits never survive", 04755},
    {"누리솔.app/icon.svg", AE_IFLNK, "share/../Info.json"},
    {"누리솔.app/share/", AE_IFDIR, "", 0755},
};

TEST(ArchiveTest, AFineArchiveUnpacksWithItsModesAndInnerLinks) {
  ScratchDir dir("zip-good");
  makeZip(dir / "u.zip", kGoodBundle);
  auto cwd = fs::current_path();
  auto result = extractZip(dir / "u.zip", dir / "x");
  ASSERT_EQ(result.status, ExtractStatus::Done) << result.detail;
  EXPECT_EQ(fs::current_path(), cwd);  // the process's working folder never moves
  auto app = dir / "x" / "누리솔.app";
  EXPECT_EQ(readAll(app / "nurisol"), "#!/bin/sh\necho new\n");
  auto perms = [](const fs::path& p) { return fs::symlink_status(p).permissions(); };
  EXPECT_NE(perms(app / "nurisol") & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(perms(app / "Info.json") & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(perms(app / "helper") & fs::perms::owner_exec, fs::perms::none);
  // The archive stores the helper as 04755. It comes out executable, as checked above, but without
  // the set-user-id bit.
  EXPECT_EQ(perms(app / "helper") & fs::perms::set_uid, fs::perms::none);
  EXPECT_EQ(fs::read_symlink(app / "icon.svg"), "share/../Info.json");
  // Nothing but the archive and the requested destination is left in the folder, so temporary
  // files of the unpacking would show up here.
  EXPECT_EQ(names(dir), (std::vector<std::string>{"u.zip", "x"}));
}

TEST(ArchiveTest, EntriesThatWouldLandOutsideRefuseTheArchive) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    uint32_t patchedMode = 0;  // when set, the first entry claims this Unix mode
  };
  ScratchDir base("zip-bad");
  // Points into the scratch folder, so even if an absolute entry were written by mistake, it would
  // land where the test looks for it and be cleaned up with the rest.
  const std::string absolute = (base / "abs-escaped").string();
  // The combined links show why each target cannot be judged by its text alone. Read as text,
  // a/../.. from d ends in the unpacking folder. On disk d/a is "." and leads back to d, so the
  // first .. already reaches the unpacking folder and the second one leaves it.
  const Case cases[] = {
      {"a ../ entry", {{"누리솔.app/", AE_IFDIR, "", 0755}, {"../escaped", AE_IFREG, "x"}}},
      {"a ../ inside the path", {{"누리솔.app/../../escaped", AE_IFREG, "x"}}},
      {"an absolute path", {{absolute, AE_IFREG, "x"}}},
      {"a link to an absolute path", {{"누리솔.app/l", AE_IFLNK, "/etc"}}},
      {"a link climbing out", {{"누리솔.app/l", AE_IFLNK, "../../escaped"}}},
      {"links that escape only together",
       {{"d/", AE_IFDIR, "", 0755}, {"d/a", AE_IFLNK, "."}, {"d/b", AE_IFLNK, "a/../.."}}},
      {"a file written through a link", {{"l", AE_IFLNK, "."}, {"l/escaped", AE_IFREG, "x"}}},
      // (libarchive reads a zip's fifo as a plain file; devices it passes on.)
      {"a block device", {{"dev", AE_IFREG, ""}}, 0060644},
      {"a character device", {{"dev", AE_IFREG, ""}}, 0020644},
  };
  for (const auto& c : cases) {
    // The distance from the start of the array is the case's index and gives each case its own
    // folder. This works only while c is a reference into the array; a copy would make the
    // subtraction meaningless.
    auto dir = base / std::to_string(&c - cases);
    // The extra level gives escapes somewhere to land inside the scratch folder: one step up from
    // x is work/escaped, two steps up is escaped beside work. Both places are checked below.
    fs::create_directories(dir / "work");
    makeZip(dir / "u.zip", c.entries);
    if (c.patchedMode) setFirstEntryMode(dir / "u.zip", c.patchedMode);
    auto result = extractZip(dir / "u.zip", dir / "work" / "x");
    EXPECT_EQ(result.status, ExtractStatus::Refused) << c.what;
    EXPECT_FALSE(result.detail.empty()) << c.what;
    // Looks at the name itself without following it, so a dangling link left there would count as
    // an escape too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "work" / "escaped"))) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "escaped"))) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(absolute))) << c.what;
    EXPECT_EQ(names(dir / "work"), std::vector<std::string>{"x"}) << c.what;
  }
}

// Entries and unpacked bytes are capped: at the cap an archive unpacks, one past it refuses.
TEST(ArchiveTest, TooManyEntriesOrTooManyBytesRefuseTheArchive) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    ExtractLimits limits;
    ExtractStatus status;
  };
  const std::string kilobyte(1000, 'k');
  // Two files of 1000 bytes show that the byte cap applies to the sum: 2000 lets both through and
  // 1999 refuses, though neither file reaches the cap alone.
  const std::vector<ZipEntry> twoFiles = {{"a", AE_IFREG, kilobyte}, {"b", AE_IFREG, kilobyte}};
  // Taken from the bundle so that the caps follow when an entry is added. With the seven entries
  // of now, a cap of 7 unpacks and 6 refuses.
  const size_t good = kGoodBundle.size();
  const Case cases[] = {
      {"entries at the cap", kGoodBundle, {good, kMaxUnpackedBytes}, ExtractStatus::Done},
      {"one entry too many", kGoodBundle, {good - 1, kMaxUnpackedBytes}, ExtractStatus::Refused},
      {"folders and links count",
       {{"d/", AE_IFDIR, "", 0755}, {"l", AE_IFLNK, "d"}},
       {1, kMaxUnpackedBytes},
       ExtractStatus::Refused},
      {"bytes at the cap", twoFiles, {kMaxArchiveEntries, 2000}, ExtractStatus::Done},
      {"one byte too many", twoFiles, {kMaxArchiveEntries, 1999}, ExtractStatus::Refused},
      {"one file past the cap alone",
       {{"a", AE_IFREG, kilobyte}},
       {kMaxArchiveEntries, 999},
       ExtractStatus::Refused},
      {"the defaults take an app", kGoodBundle, {}, ExtractStatus::Done},
  };
  ScratchDir base("zip-caps");
  for (const auto& c : cases) {
    auto dir = base / std::to_string(&c - cases);
    fs::create_directories(dir);
    makeZip(dir / "u.zip", c.entries);
    auto result = extractZip(dir / "u.zip", dir / "x", c.limits);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.detail;
  }
  EXPECT_EQ(ExtractLimits{}.entries, kMaxArchiveEntries);
  EXPECT_EQ(ExtractLimits{}.bytes, kMaxUnpackedBytes);
}

TEST(ArchiveTest, WhatIsNoZipIsRefusedAndAnUnusableDestinationCannotStart) {
  ScratchDir dir("zip-other");
  writeFile(dir / "page.zip", "<html><body>500 Internal Server Error</body></html>");
  EXPECT_EQ(extractZip(dir / "page.zip", dir / "x1").status, ExtractStatus::Refused);
  EXPECT_EQ(extractZip(dir / "missing.zip", dir / "x2").status, ExtractStatus::Refused);
  makeZip(dir / "u.zip", kGoodBundle);
  std::string truncated = readAll(dir / "u.zip");
  // Half the file still begins like a zip but lacks the central directory, which sits at the end.
  writeFile(dir / "cut.zip", truncated.substr(0, truncated.size() / 2));
  EXPECT_EQ(extractZip(dir / "cut.zip", dir / "x3").status, ExtractStatus::Refused);
  writeFile(dir / "file", "a file where the folder should go");
  // The parent of the destination is a regular file, so no folder can be made there. The archive
  // is fine, and the status says so: CannotStart stands for a problem on this side, Refused for
  // one with the archive.
  EXPECT_EQ(extractZip(dir / "u.zip", dir / "file" / "x").status, ExtractStatus::CannotStart);
}

// Only a regular file reached without a link, whose whole content verifies, is opened at all.
TEST(VerifiedArchiveTest, OnlyAVerifiedRegularFileOpens) {
  ScratchDir dir("verified-open");
  auto key = newKeyPair();
  makeZip(dir / "u.zip", kGoodBundle);
  const std::string sig = sign(key, readAll(dir / "u.zip"));
  fs::create_symlink(dir / "u.zip", dir / "link.zip");
  fs::create_directory(dir / "folder.zip");
  const std::pair<fs::path, bool> cases[] = {
      {dir / "u.zip", true},
      {dir / "link.zip", false},
      {dir / "folder.zip", false},
      {dir / "missing.zip", false},
  };
  for (const auto& [file, opens] : cases)
    EXPECT_EQ(VerifiedArchive::open(file, sig, key.publicKey).has_value(), opens) << file;
  // This signature is valid for these very bytes, but was made with another key, so only the
  // public key decides here.
  EXPECT_FALSE(VerifiedArchive::open(dir / "u.zip", sign(newKeyPair(), readAll(dir / "u.zip")),
                                     key.publicKey));
}

// What is unpacked is the file whose signature was checked: once its folder is swapped for one
// holding another archive of the same name, the name leads to that one (which no longer
// verifies), and the verified file is still what gets unpacked. Another archive written into
// the verified file itself refuses it, before anything is unpacked.
TEST(VerifiedArchiveTest, UnpacksTheFileThatWasVerifiedOrNothing) {
  ScratchDir dir("verified");
  auto key = newKeyPair();
  const std::vector<ZipEntry> other = {
      {"누리솔.app/", AE_IFDIR, "", 0755},
      {"누리솔.app/nurisol", AE_IFREG, "#!/bin/sh\necho other\n", 0755}};
  fs::create_directory(dir / "work");
  makeZip(dir / "work" / "u.zip", kGoodBundle);
  const std::string sig = sign(key, readAll(dir / "work" / "u.zip"));
  auto archive = VerifiedArchive::open(dir / "work" / "u.zip", sig, key.publicKey);
  ASSERT_TRUE(archive);
  // Renaming the folder moves the file without changing it, so the archive opened above still
  // refers to the same file while its old path becomes free for another one.
  fs::rename(dir / "work", dir / "verified-folder");
  fs::create_directory(dir / "work");
  makeZip(dir / "work" / "u.zip", other);
  EXPECT_FALSE(VerifiedArchive::open(dir / "work" / "u.zip", sig, key.publicKey));
  auto result = archive->extractTo(dir / "x");
  ASSERT_EQ(result.status, ExtractStatus::Done) << result.detail;
  EXPECT_EQ(readAll(dir / "x" / "누리솔.app" / "nurisol"), "#!/bin/sh\necho new\n");

  makeZip(dir / "v.zip", kGoodBundle);
  auto written =
      VerifiedArchive::open(dir / "v.zip", sign(key, readAll(dir / "v.zip")), key.publicKey);
  ASSERT_TRUE(written);
  // Truncating rewrites the same file in place instead of replacing it, so the archive already
  // open sees the new bytes. The temporary stream is closed at the end of this statement, before
  // extractTo runs.
  std::ofstream(dir / "v.zip", std::ios::binary | std::ios::trunc)
      << readAll(dir / "work" / "u.zip");
  EXPECT_EQ(written->extractTo(dir / "y").status, ExtractStatus::Refused);
  EXPECT_FALSE(fs::exists(dir / "y" / "누리솔.app"));
}

// ---------------------------------------------------------------------------------------
// Installer plan

TEST(InstallerTest, WorkingFolderTextsAndTempFolder) {
  EXPECT_EQ(workFolderAt("/run/user/1000/nurisol-update-Ab3xYz", "누리솔"),
            (WorkFolder{"/run/user/1000/nurisol-update-Ab3xYz",
                        "/run/user/1000/nurisol-update-Ab3xYz/u.zip",
                        "/run/user/1000/nurisol-update-Ab3xYz/x",
                        "/run/user/1000/nurisol-update-Ab3xYz/x/누리솔.app"}));
  EXPECT_EQ(progressTitle("누리솔"), "누리솔 — 새 판 받는 중…");
  EXPECT_EQ(installFailureAlert("풀기 실패"), (AlertText{"업데이트 실패", "풀기 실패", {}}));

  using Env = std::map<std::string, std::string>;
  // The runtime folder comes first, then TMPDIR, then /tmp. A relative runtime folder such as
  // "run" is passed over in favour of TMPDIR, and an empty TMPDIR counts as not set.
  const std::pair<Env, fs::path> temps[] = {
      {{{"XDG_RUNTIME_DIR", "/run/user/7"}, {"TMPDIR", "/var/tmp"}}, "/run/user/7"},
      {{{"XDG_RUNTIME_DIR", "run"}, {"TMPDIR", "/var/tmp"}}, "/var/tmp"},
      {{{"TMPDIR", ""}}, "/tmp"},
      {{}, "/tmp"},
  };
  for (const auto& [vars, expected] : temps) {
    // Stands in for the process environment and keeps an unset variable (nullopt) apart from one
    // set to an empty string, so the test need not change real variables.
    auto env = [&vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(userTempFolder(env), expected);
  }
}

TEST(InstallerTest, EachWorkingFolderIsNewUnguessableAndPrivate) {
  ScratchDir dir("workfolder");
  // A set-group-id parent hands its bit down to new folders; the working folder drops it.
  fs::create_directories(dir / "tmp");
  fs::permissions(dir / "tmp", fs::perms(02777));
  auto first = makeWorkFolder(dir / "tmp", "누리솔");
  auto second = makeWorkFolder(dir / "tmp", "누리솔");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->folder, second->folder);
  for (const auto& work : {*first, *second}) {
    EXPECT_EQ(work, workFolderAt(work.folder, "누리솔"));
    EXPECT_EQ(work.folder.parent_path(), dir / "tmp");
    auto folderName = work.folder.filename().string();
    EXPECT_TRUE(folderName.starts_with("nurisol-update-")) << folderName;
    // The X's stand for six random characters, which makes 15 + 6 = 21 in total. The check after
    // this one rules out the process id as the suffix, since others on the machine can find that
    // out.
    EXPECT_EQ(folderName.size(), std::string("nurisol-update-XXXXXX").size());
    EXPECT_NE(folderName, "nurisol-update-" + std::to_string(getpid()));
    EXPECT_TRUE(fs::is_empty(work.folder));
    // The parent has mode 02777, so this also proves that neither the umask nor the inherited
    // group bit shows in the result: isPrivateFolder accepts exactly 0700.
    EXPECT_TRUE(isPrivateFolder(work.folder)) << work.folder;
  }
  EXPECT_TRUE(makeWorkFolder(dir / "made" / "on the way", "누리솔"));

  writeFile(dir / "a file", "");
  EXPECT_FALSE(makeWorkFolder(dir / "a file", "누리솔"));
  // A relative base is refused before anything is made, which the next line confirms by looking in
  // the process's working folder.
  EXPECT_FALSE(makeWorkFolder("relative/tmp", "누리솔"));
  EXPECT_FALSE(fs::exists("relative"));
}

TEST(InstallerTest, OnlyARealFolderOfTheUserWithMode0700IsPrivate) {
  ScratchDir dir("private");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool isPrivate;
  };
  // Returns a step that makes a folder with exactly this mode; it is set separately because
  // creation is subject to the umask. The inner lambda copies the mode, as it runs long after the
  // outer call has returned.
  auto folder = [](fs::perms mode) {
    return [mode](const fs::path& p) {
      fs::create_directory(p);
      fs::permissions(p, mode);
    };
  };
  // The mode must match exactly, not just be strict enough: 0500 gives others nothing and is still
  // refused, and so is 0700 with the sticky bit.
  const Case cases[] = {
      {"0700", folder(fs::perms(0700)), true},
      {"0750", folder(fs::perms(0750)), false},
      {"0701", folder(fs::perms(0701)), false},
      {"0777", folder(fs::perms(0777)), false},
      {"0500", folder(fs::perms(0500)), false},
      {"sticky 0700", folder(fs::perms(01700)), false},
      {"a link to a private folder",
       [&](const fs::path& p) {
         // The target would pass on its own, so the refusal comes from the link in front of it.
         folder(fs::perms(0700))(dir / "real");
         fs::create_directory_symlink(dir / "real", p);
       },
       false},
      {"a file", [](const fs::path& p) { writeFile(p, "", fs::perms(0700)); }, false},
      {"nothing", [](const fs::path&) {}, false},
  };
  for (const auto& c : cases) {
    auto path = dir / c.what;
    c.make(path);
    EXPECT_EQ(isPrivateFolder(path), c.isPrivate) << c.what;
  }
  if (geteuid() == 0) {  // only root can give a folder away
    folder(fs::perms(0700))(dir / "another user's");
    // The mode stays 0700, so ownership is the only thing that can make the check below fail.
    ASSERT_EQ(chown((dir / "another user's").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(isPrivateFolder(dir / "another user's"));
  }
}

TEST(PrivateFileTest, NewFilesAreNeverWrittenThroughWhatIsAlreadyThere) {
  ScratchDir dir("newfile");
  writeFile(dir / "victim", "precious");
  writeFile(dir / "there", "before");
  fs::create_symlink(dir / "victim", dir / "link");
  fs::create_symlink(dir / "created through the link", dir / "dangling");
  struct Case {
    const char* name;
    bool written;
  };
  // "there", "link" and "dangling" exist as names beforehand, and each must be refused, not
  // truncated or followed. The checks after the loop confirm that the old contents are untouched
  // and that the dangling link's target was not created.
  const Case cases[] = {{"fresh", true}, {"there", false}, {"link", false}, {"dangling", false}};
  // The installer copies a download from another file system into such a file.
  auto writeNew = [](const fs::path& file, std::string_view bytes) {
    int fd = createPrivateFile(file);
    if (fd < 0) return false;
    bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close comes first in the condition so that it runs even after a short write. Its own failure
    // counts as well, since a write error may be reported only then.
    return close(fd) == 0 && written;
  };
  for (const auto& c : cases) EXPECT_EQ(writeNew(dir / c.name, "new bytes"), c.written) << c.name;
  EXPECT_EQ(readAll(dir / "fresh"), "new bytes");
  EXPECT_EQ(fs::status(dir / "fresh").permissions(), fs::perms(0600));
  EXPECT_EQ(readAll(dir / "there"), "before");
  EXPECT_EQ(readAll(dir / "victim"), "precious");
  EXPECT_FALSE(fs::exists(dir / "created through the link"));
}

TEST(InstallerTest, OnlyAnInstalledAppFolderCanBeReplaced) {
  ScratchDir dir("bundle");
  // This marker lies beside the app folder of the last case and is what makes that folder a build
  // tree. The test creates none of the executables, so the answers rest on the path and on this
  // file.
  writeFile(dir / "tree" / "CMakeCache.txt", "");
  struct Case {
    fs::path executable;
    std::string problem;
  };
  const std::string notBundle = "누리솔.app 폴더 안에서 켠 앱이 아니라서 바꿔 깔 수 없어요.";
  const Case cases[] = {
      {"/opt/누리솔.app/nurisol", ""},
      {"/opt/nurisol/nurisol", notBundle},
      {"/opt/누리솔.app.old/nurisol", notBundle},
      {"/opt/Nurisol.app/nurisol", notBundle},
      {"누리솔.app/nurisol", notBundle},
      {dir / "tree" / "누리솔.app" / "nurisol",
       "빌드 폴더에서 켠 개발판이라 바꿔 깔지 않아요. 누리솔.app 폴더를 다른 곳에 옮겨 켜면 "
       "업데이트할 수 있어요."},
  };
  for (const auto& c : cases) {
    auto running = runningBundle(c.executable, "누리솔");
    EXPECT_EQ(running.problem, c.problem) << c.executable;
    // The folder and the executable's name are filled in even when there is a problem, so a caller
    // must look at the problem text before using them.
    EXPECT_EQ(running.bundle, c.executable.parent_path());
    EXPECT_EQ(running.executable, "nurisol");
  }
}

// kGoodBundle without the entry `name`, with `entry` in place of the one of its name, or with
// more entries.
std::vector<ZipEntry> without(const std::string& name) {
  std::vector<ZipEntry> entries;
  for (const auto& e : kGoodBundle)
    if (e.name != name) entries.push_back(e);
  return entries;
}
std::vector<ZipEntry> replaced(const ZipEntry& entry) {
  std::string name = entry.name;
  // Folder entries are named with a trailing slash, files without. Dropping it lets
  // "nurisol-main/" take the place of the file "nurisol-main"; otherwise the archive would hold
  // both.
  if (name.ends_with('/')) name.pop_back();
  auto entries = without(name);
  entries.push_back(entry);
  return entries;
}
// The extra entries go after the good ones in the given order, so a link listed here may rely on
// the app's folders and on links listed before it.
std::vector<ZipEntry> with(const std::vector<ZipEntry>& more) {
  auto entries = kGoodBundle;
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// An installed app and a downloaded archive, for the whole file work after the download.
struct InstallSite {
  // The order of the members matters, as each is initialised from those above it: root comes from
  // scratch, and the installed path and the working folder come from root.
  ScratchDir scratch{"install"};
  fs::path root = scratch.path();
  KeyPair key = newKeyPair();
  fs::path installed = root / "apps" / "누리솔.app";
  WorkFolder work = workFolderAt(root / "tmp" / "nurisol-update-Ab3xYz", "누리솔");
  InstallSite() {
    writeFile(installed / "nurisol", "#!/bin/sh\necho old\n", fs::perms(0755));
    writeFile(installed / "Info.json", R"({"CFBundleVersion": "10"})");
    fs::create_directories(work.folder);
    // prepareHandover refuses a working folder that is not private, so without this mode the good
    // cases would fail before any archive was looked at.
    fs::permissions(work.folder, fs::perms(0700));
  }
  // The running app is build 10 and the manifest offered build 11, as kGoodBundle says.
  InstallInputs inputs(const fs::path& download, const std::string& sig) const {
    // Filled by position, so the order must match InstallInputs. The nullopt means no transfer
    // error, 4242 is the process id the script will be given, and the two last numbers are the
    // running build and the offered one.
    return {work,     download, std::nullopt, sig, key.publicKey, installed / "nurisol",
            "누리솔", 4242,     10,           11};
  }
};

TEST(InstallerTest, EveryFailingStepGivesItsReasonAndLeavesTheAppAlone) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;  // empty: an HTML page instead of a zip
    bool goodSignature = true;
    bool appInParentThatIsGone = false;
    std::string reason;
  };
  // Archive problems share one reason, whether the signature, the unpacking or the bundle check
  // finds them. Only the app folder that cannot be written is told apart, because there the
  // download is fine.
  const Case cases[] = {
      {"signed by another key", kGoodBundle, false, false, "받은 파일이 이상해요"},
      {"an HTML page", {}, true, false, "받은 파일이 이상해요"},
      {"another bundle name",
       {{"Nurisol.app/", AE_IFDIR, "", 0755}, {"Nurisol.app/nurisol", AE_IFREG, "x", 0755}},
       true,
       false,
       "받은 파일이 이상해요"},
      {"a bundle without the executable",
       {{"누리솔.app/", AE_IFDIR, "", 0755}, {"누리솔.app/Info.json", AE_IFREG, "{}"}},
       true,
       false,
       "받은 파일이 이상해요"},
      {"a bundle that is a link",
       {{"real/", AE_IFDIR, "", 0755},
        {"real/nurisol", AE_IFREG, "x", 0755},
        {"누리솔.app", AE_IFLNK, "real"}},
       true,
       false,
       "받은 파일이 이상해요"},
      {"an entry escaping",
       {{"../누리솔.app/nurisol", AE_IFREG, "x", 0755}},
       true,
       false,
       "받은 파일이 이상해요"},
      // An app without one of its programs would be swapped in and never start again.
      {"no nurisol-main", without("누리솔.app/nurisol-main"), true, false, "받은 파일이 이상해요"},
      {"no launcher", without("누리솔.app/nurisol"), true, false, "받은 파일이 이상해요"},
      {"nurisol-main not executable",
       replaced({"누리솔.app/nurisol-main", AE_IFREG, "#!/bin/sh\n", 0644}), true, false,
       "받은 파일이 이상해요"},
      {"nurisol-main a link to the launcher",
       replaced({"누리솔.app/nurisol-main", AE_IFLNK, "nurisol"}), true, false,
       "받은 파일이 이상해요"},
      {"nurisol-main a folder", replaced({"누리솔.app/nurisol-main/", AE_IFDIR, "", 0755}), true,
       false, "받은 파일이 이상해요"},
      // Inside the unpacking folder, outside the app: once installed it would point beside it.
      {"a link leaving the app folder",
       with({{"beside", AE_IFREG, "x"}, {"누리솔.app/up", AE_IFLNK, "../beside"}}), true, false,
       "받은 파일이 이상해요"},
      {"links leaving the app folder only together",
       with({{"누리솔.app/d/", AE_IFDIR, "", 0755},
             {"누리솔.app/d/a", AE_IFLNK, ".."},
             {"누리솔.app/d/b", AE_IFLNK, "a/.."}}),
       true, false, "받은 파일이 이상해요"},
      {"an app folder that cannot be written", kGoodBundle, true, true,
       "응용 프로그램 폴더에 쓸 권한이 없어요"},
  };
  for (const auto& c : cases) {
    InstallSite site;
    auto before = snapshot(site.root / "apps");
    auto download = site.root / "download.tmp";
    // The page is signed with the right key below, so the signature check lets it through and the
    // refusal has to come from it not being a zip.
    if (c.entries.empty())
      writeFile(download, "<html>502 Bad Gateway</html>");
    else
      makeZip(download, c.entries);
    auto sig = sign(c.goodSignature ? site.key : newKeyPair(), readAll(download));
    auto inputs = site.inputs(download, sig);
    // The parent folder "gone" does not exist, so there is nowhere to put the new app; this works
    // even when the tests run as root, who would get past mere permission bits.
    if (c.appInParentThatIsGone) inputs.executable = site.root / "gone" / "누리솔.app" / "nurisol";
    auto handover = prepareHandover(inputs);
    EXPECT_EQ(handover.failure, c.reason) << c.what;
    EXPECT_TRUE(handover.command.empty()) << c.what;
    // Compares types, modes and contents of the whole apps folder, so a half-made copy or a
    // leftover beside the app would be noticed as well.
    EXPECT_EQ(snapshot(site.root / "apps"), before) << c.what;
  }
}

// Every link of the new app is read from its own folder, whether its target exists yet or not:
// once the folder is swapped in, a link that climbs out of it points beside the installed app,
// at whatever is put there later.
TEST(InstallerTest, ALinkIsJudgedByWhereItPointsWhetherOrNotItsTargetExists) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> links;
    bool installed;
  };
  // The path is followed step by step, and leaving the app at any step refuses it. From
  // share/deep, ../../Info.json climbs to the app folder and stays inside. From share,
  // ../../누리솔.app/Info.json climbs one step further, out of the app, and is refused although it
  // ends inside again. Whether the target exists makes no difference.
  const Case cases[] = {
      {"relative, inside", {{"누리솔.app/docs", AE_IFLNK, "share/../Info.json"}}, true},
      {"deep ../../ that comes back inside",
       {{"누리솔.app/share/deep/", AE_IFDIR, "", 0755},
        {"누리솔.app/share/deep/l", AE_IFLNK, "../../Info.json"}},
       true},
      {"dangling, inside", {{"누리솔.app/later", AE_IFLNK, "share/not-yet"}}, true},
      {"dangling, ../ out of the app", {{"누리솔.app/docs-link", AE_IFLNK, "../outside"}}, false},
      {"dangling, ../../ out of the app from a subfolder",
       {{"누리솔.app/share/l", AE_IFLNK, "../../outside"}},
       false},
      {"out of the app and back into a folder of its name",
       {{"누리솔.app/share/l", AE_IFLNK, "../../누리솔.app/Info.json"}},
       false},
      {"through a link that climbs out",
       {{"누리솔.app/up", AE_IFLNK, ".."}, {"누리솔.app/l", AE_IFLNK, "up/outside"}},
       false},
      {"absolute", {{"누리솔.app/l", AE_IFLNK, "/etc/passwd"}}, false},
      {"absolute, dangling", {{"누리솔.app/l", AE_IFLNK, "/nonexistent/outside"}}, false},
  };
  for (const auto& c : cases) {
    InstallSite site;
    auto download = site.root / "download.tmp";
    makeZip(download, with(c.links));
    auto handover = prepareHandover(site.inputs(download, sign(site.key, readAll(download))));
    EXPECT_EQ(handover.failure, c.installed ? "" : "받은 파일이 이상해요") << c.what;
    EXPECT_EQ(handover.command.empty(), !c.installed) << c.what;
  }
}

TEST(InstallerTest, NoDownloadReportsTheTransferErrorOrAFixedReason) {
  InstallSite site;
  auto inputs = site.inputs("", "");
  // An absent download is nullopt, not an empty path. The transfer error is still unset here, so
  // the fixed reason is given first; once set, its own text takes over.
  inputs.downloaded.reset();
  EXPECT_EQ(prepareHandover(inputs).failure, "받은 파일이 없어요");
  inputs.transferError = "서버에 연결할 수 없어요";
  EXPECT_EQ(prepareHandover(inputs).failure, "서버에 연결할 수 없어요");
}

TEST(InstallerTest, AWorkingFolderThatIsNotPrivateIsNotUsed) {
  const std::pair<const char*, fs::perms> modes[] = {
      {"others may write", fs::perms(0777)},
      {"the group may read", fs::perms(0750)},
  };
  for (const auto& [what, mode] : modes) {
    InstallSite site;
    makeZip(site.root / "download.tmp", kGoodBundle);
    fs::permissions(site.work.folder, mode);
    auto inputs = site.inputs(site.root / "download.tmp",
                              sign(site.key, readAll(site.root / "download.tmp")));
    // The reason differs from that of a bad file: the archive here is good and correctly signed,
    // and the trouble lies in the working folder.
    EXPECT_EQ(prepareHandover(inputs).failure, "풀기 실패") << what;
    EXPECT_FALSE(fs::exists(site.work.unpacked)) << what;
  }

  InstallSite site;  // the folder's name leads elsewhere: nothing lands there
  fs::rename(site.work.folder, site.root / "elsewhere");
  // The folder behind the link keeps its mode 0700 through the rename, so it is refused because
  // its name is now a link, not because of its permissions.
  fs::create_directory_symlink(site.root / "elsewhere", site.work.folder);
  makeZip(site.root / "download.tmp", kGoodBundle);
  auto inputs =
      site.inputs(site.root / "download.tmp", sign(site.key, readAll(site.root / "download.tmp")));
  EXPECT_EQ(prepareHandover(inputs).failure, "풀기 실패");
  EXPECT_TRUE(fs::is_empty(site.root / "elsewhere"));
}

TEST(InstallerTest, OnlyTheOfferedBuildAboveTheRunningOneIsInstalled) {
  struct Case {
    const char* what;
    std::optional<std::string> infoJson;  // nullopt: the bundle has none
    int64_t manifestBuild;
    std::string failure;
  };
  // The bundle's build must equal the offered one and also be above the running build 10. So 9
  // offered as 9 fails the second rule, and 12 offered as 11 fails the first. 4000000000 does not
  // fit a signed 32-bit number, and "11a" must not be read as 11.
  const Case cases[] = {
      {"the offered build, newer", R"({"CFBundleVersion": "11"})", 11, ""},
      {"much newer and offered", R"({"CFBundleVersion": "4000000000"})", 4000000000, ""},
      {"an older signed build", R"({"CFBundleVersion": "9"})", 9, "받은 파일이 이상해요"},
      {"the running build again", R"({"CFBundleVersion": "10"})", 10, "받은 파일이 이상해요"},
      {"newer, not the one offered", R"({"CFBundleVersion": "12"})", 11, "받은 파일이 이상해요"},
      {"older than the one offered", R"({"CFBundleVersion": "11"})", 12, "받은 파일이 이상해요"},
      {"a build that is no number", R"({"CFBundleVersion": "11a"})", 11, "받은 파일이 이상해요"},
      {"a broken Info.json", R"({"CFBundleVersion": "11")", 11, "받은 파일이 이상해요"},
      {"no Info.json", std::nullopt, 11, "받은 파일이 이상해요"},
  };
  for (const auto& c : cases) {
    InstallSite site;
    // Everything else a bundle needs is present, so only Info.json and the offered build decide
    // the outcome.
    std::vector<ZipEntry> entries = {{"누리솔.app/", AE_IFDIR, "", 0755},
                                     {"누리솔.app/nurisol", AE_IFREG, "#!/bin/sh\n", 0755},
                                     {"누리솔.app/nurisol-main", AE_IFREG, "#!/bin/sh\n", 0755}};
    if (c.infoJson) entries.push_back({"누리솔.app/Info.json", AE_IFREG, *c.infoJson, 0644});
    auto download = site.root / "download.tmp";
    makeZip(download, entries);
    auto inputs = site.inputs(download, sign(site.key, readAll(download)));
    inputs.manifestBuild = c.manifestBuild;
    auto handover = prepareHandover(inputs);
    EXPECT_EQ(handover.failure, c.failure) << c.what;
    EXPECT_EQ(handover.command.empty(), !c.failure.empty()) << c.what;
  }
}

TEST(InstallerTest, AGoodDownloadIsUnpackedAndHandedToTheScriptAsParameters) {
  InstallSite site;
  auto download = site.root / "download.tmp";
  makeZip(download, kGoodBundle);
  auto handover = prepareHandover(site.inputs(download, sign(site.key, readAll(download))));
  ASSERT_EQ(handover.failure, "");
  // The script text is the fixed argument of -c and "sh" becomes its $0. The rest arrive as $1 to
  // $5: process id, new app, installed app, working folder and executable name. Since no path is
  // pasted into the script, its characters cannot change what the shell runs.
  EXPECT_EQ(handover.command,
            (std::vector<std::string>{"/bin/sh", "-c", std::string(replacementScript()), "sh",
                                      "4242", site.work.newBundle.string(), site.installed.string(),
                                      site.work.folder.string(), "nurisol"}));
  EXPECT_TRUE(fs::exists(site.work.archive));
  EXPECT_EQ(readAll(site.work.newBundle / "nurisol"), "#!/bin/sh\necho new\n");
}

// ---------------------------------------------------------------------------------------
// The replacement script, run for real

// An app folder whose executable, once started, records which version ran in the folder
// beside the app.
void makeFakeApp(const fs::path& bundle, const std::string& version) {
  writeFile(bundle / "nurisol", "#!/bin/sh\necho " + version + " > \"${0%/*}/../started\"\n",
            fs::perms(0755));
  writeFile(bundle / "Info.json", "{\"CFBundleShortVersionString\": \"" + version + "\"}");
  // The length 4 is given because the bytes start with a NUL, which would otherwise end the string
  // at once. It shows that the swap keeps binary content intact.
  writeFile(bundle / "res" / "data.bin", std::string("\0\1\2 ", 4) + version);
  fs::create_symlink("res/data.bin", bundle / "link");
}

pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers lead into the caller's strings, which outlive the call. The cast is needed only
  // because posix_spawn takes non-const pointers; it does not write through them.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first argument must be a full path. The caller has to
  // reap the child.
  EXPECT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
  return pid;
}

// Polls without blocking: waitpid gives 0 while the process runs and its id once it has ended,
// which also reaps it. It works only for children of this process, and the exit status is dropped.
bool waitExit(pid_t pid, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms))
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
  return false;
}

std::string waitForLine(const fs::path& file, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    auto text = readAll(file);
    // The shell creates the file empty before echo fills it, so its existence alone is not enough;
    // the closing line break shows that the line is complete. On a timeout the result is empty and
    // fails the caller's comparison.
    if (!text.empty() && text.back() == '\n') return text;
  }
  return {};
}

// An installed app, a new one in a working folder, and stand-ins on PATH that make one step
// fail. Every path holds characters a shell would misread if it were ever part of the text.
struct SwapSite {
  ScratchDir scratch{"swap"};
  // Holds both kinds of quotes, a command substitution, backticks and separators. If a path were
  // ever evaluated as shell text, this one would create a file named "pwned", which the swap test
  // looks for.
  fs::path root = scratch / "it's a \"$(touch pwned)\" `x` ;|&";
  fs::path apps = root / "apps";
  fs::path installed = apps / "누리솔.app";
  fs::path work = root / "work $HOME";
  fs::path fresh = work / "x" / "누리솔.app";
  fs::path fakes = root / "bin";
  std::map<std::string, std::string> oldTree, newTree;

  // failing: "cp", "mv1" (the old app aside), "mv2" (the new app in), or "".
  std::vector<std::string> prepare(const std::string& failing, bool withNewApp = true) {
    makeFakeApp(installed, "old");
    if (withNewApp) makeFakeApp(fresh, "new");
    // Taken before the script runs; these two trees are the only results a test accepts, whichever
    // step fails.
    oldTree = snapshot(installed);
    newTree = snapshot(fresh);
    fs::create_directories(fakes);
    if (failing == "cp") writeFile(fakes / "cp", "#!/bin/sh\nexit 1\n", fs::perms(0755));
    if (failing.starts_with("mv"))
      writeFile(fakes / "mv",
                "#!/bin/sh\nn=$(($(cat \"${0%/*}/count\" 2>/dev/null || echo 0) + 1))\n"
                "echo $n > \"${0%/*}/count\"\n[ \"mv$n\" = \"$FAIL\" ] && exit 1\n"
                "exec /bin/mv \"$@\"\n",
                fs::perms(0755));
    return {"FAIL=" + failing, "PATH=" + fakes.string() + ":/usr/bin:/bin"};
  }
  std::optional<int> start(pid_t app, const std::vector<std::string>& env) {
    return startDetachedProcess(replacementCommand(app, fresh, installed, work, "nurisol"), env);
  }
};

TEST(InstallerTest, ScriptSwapsTheAppOrPutsTheOldOneBackAndAlwaysStartsOne) {
  struct Case {
    const char* what;
    const char* failing;
    bool newApp;
    bool swapped;
  };
  // In the failing cases the old app must come back whole and be the one that is started, so the
  // user is left with a working app whichever step breaks.
  const Case cases[] = {
      {"every step works", "", true, true},
      {"the copy fails", "cp", true, false},
      {"moving the old app aside fails", "mv1", true, false},
      {"moving the new app in fails", "mv2", true, false},
      {"the new app is missing", "", false, false},
  };
  for (const auto& c : cases) {
    SwapSite site;
    auto env = site.prepare(c.failing, c.newApp);
    // The app has exited; not reaped yet, it is a zombie, which counts as ended.
    pid_t app = spawn({"/bin/true"});
    siginfo_t info;
    // Waits for the exit but, with WNOWAIT, leaves the process unreaped. Its id therefore stays
    // taken and cannot pass to an unrelated process while the script is checking it.
    ASSERT_EQ(waitid(P_PID, app, &info, WEXITED | WNOWAIT), 0);
    auto script = site.start(app, env);
    ASSERT_TRUE(script) << c.what;
    ASSERT_TRUE(waitExit(*script, 10s)) << c.what;
    waitpid(app, nullptr, 0);

    EXPECT_EQ(snapshot(site.installed), c.swapped ? site.newTree : site.oldTree) << c.what;
    // The script may end before the app it started has written its line, so this waits instead of
    // reading the file once.
    EXPECT_EQ(waitForLine(site.apps / "started", 5s), c.swapped ? "new\n" : "old\n") << c.what;
    // Only the app and its marker remain, so the old app that was moved aside is gone. The next
    // check shows the same for the working folder, which the script removes whether or not the
    // swap worked.
    EXPECT_EQ(names(site.apps), (std::vector<std::string>{"started", "누리솔.app"})) << c.what;
    EXPECT_EQ(names(site.root), (std::vector<std::string>{"apps", "bin"})) << c.what;
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("/pwned"));
  }
}

TEST(InstallerTest, ScriptTouchesNothingWhileTheAppRuns) {
  SwapSite site;
  auto env = site.prepare("");
  // Sleeps far longer than the checks below need, and ends by itself should the test stop early.
  pid_t app = spawn({"/bin/sleep", "30"});
  auto script = site.start(app, env);
  ASSERT_TRUE(script);
  // Gives the script time to do something wrong; without the pause the checks below could pass
  // merely because it had not begun.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(snapshot(site.installed), site.oldTree);
  EXPECT_TRUE(fs::exists(site.work));
  EXPECT_FALSE(fs::exists(site.apps / "started"));

  kill(app, SIGTERM);
  // Reaps the process after the signal, so its id is really gone; the script can then see the end
  // and carry out the swap it had been holding back.
  waitpid(app, nullptr, 0);
  ASSERT_TRUE(waitExit(*script, 10s));
  EXPECT_EQ(snapshot(site.installed), site.newTree);
  EXPECT_EQ(waitForLine(site.apps / "started", 5s), "new\n");
}

}  // namespace
}  // namespace nurisol
