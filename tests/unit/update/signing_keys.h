// Ed25519 key pairs made for a test, and signatures made with them.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstddef>
#include <string>
#include <vector>

namespace nurisol::testing_support {

// The secret is raw bytes, sized in advance because crypto_sign_keypair writes straight into its
// buffer.
struct KeyPair {
  std::string publicKey;  // base64
  std::vector<unsigned char> secret = std::vector<unsigned char>(crypto_sign_SECRETKEYBYTES);
};

inline std::string base64(const unsigned char* bytes, size_t size) {
  // The macro's length includes the terminating NUL: 32 bytes need 45, and 44 characters remain
  // after the pop.
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

inline KeyPair newKeyPair() {
  // sodium_init returns 1 when it has already run, so later calls pass too.
  EXPECT_GE(sodium_init(), 0);
  KeyPair pair;
  unsigned char pub[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_keypair(pub, pair.secret.data());
  pair.publicKey = base64(pub, sizeof pub);
  return pair;
}

inline std::string sign(const KeyPair& key, const std::string& data) {
  unsigned char sig[crypto_sign_BYTES];
  // The length output may be null, as a detached signature here fills crypto_sign_BYTES.
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), key.secret.data());
  return base64(sig, sizeof sig);
}

}  // namespace nurisol::testing_support
