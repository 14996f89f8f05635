/*
 * Checks detached signatures over strings and over files. Most tests sign with a key pair made on
 * the spot and then change one thing at a time, so a refusal can be traced to that change. One
 * test uses a fixed signature from openssl instead, which ties the verifier to a signer other than
 * the helper used here.
 */
#include "update/signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scratch_dir.h"
#include "signing_keys.h"
#include "test_files.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using testing_support::KeyPair;
using testing_support::newKeyPair;
using testing_support::readAll;
using testing_support::ScratchDir;
using testing_support::sign;
using testing_support::writeFile;

TEST(SignatureTest, OnlyTheRightKeyOverTheSameBytesVerifies) {
  auto key = newKeyPair();
  auto other = newKeyPair();
  // The space after \x04 ends the hex escape; a hex digit in that place would be read as part of
  // it.
  const std::string data = "PK\x03\x04 the archive bytes";
  auto good = sign(key, data);
  std::string flippedData = data;
  flippedData[5] ^= 1;
  std::string flippedSig = good;
  // Swapping one base64 letter for another keeps the text decodable at the same length, so this
  // case gets past decoding and fails on the signature's value.
  flippedSig[10] = flippedSig[10] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string data, sig, key;
    bool valid;
  };
  // A signature is 64 bytes, or 88 base64 characters with padding; the first 84 decode to only 63
  // bytes. The signature used as a key is valid base64 too, but holds 64 bytes where a public key
  // has 32.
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
  const std::string sig =
      "kSehQJ6cPPZrDdxc9DLH1IA2YU0+tn0MQAlTeIgDjhxivhTehe/VVTyRFHJFdiEIOTNQO2SE7g7N0wpmxSepBg==";
  EXPECT_TRUE(signatureValid("nurisol update signing check\n", sig, devKey));
  // The line break is part of the signed message, so leaving it out must fail.
  EXPECT_FALSE(signatureValid("nurisol update signing check", sig, devKey));
}

TEST(SignatureTest, FilesAreVerifiedWhole) {
  auto key = newKeyPair();
  ScratchDir dir("sig");
  std::string content(300000, 'z');
  content[123456] = 'y';
  writeFile(dir / "u.zip", content);
  EXPECT_TRUE(fileSignatureValid(dir / "u.zip", sign(key, content), key.publicKey));
  EXPECT_FALSE(fileSignatureValid(dir / "u.zip", sign(key, content.substr(1)), key.publicKey));
  // The signature over empty data is deliberate: if a missing file were treated as an empty one,
  // this would verify.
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
  // The link leads to the very bytes that were signed, so only the link itself can be the reason
  // for the refusal.
  EXPECT_FALSE(fileSignatureValid(dir / "link.zip", sigBytes, key.publicKey));
  EXPECT_FALSE(fileSignatureValid(dir / "folder.zip", sign(key, ""), key.publicKey));
}

}  // namespace
}  // namespace nurisol
