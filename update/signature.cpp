#include "update/signature.h"

#include <sodium.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace nurisol {
namespace {

// Exactly `size` bytes of standard base64, nothing before or after.
std::optional<std::vector<unsigned char>> decodeExact(const std::string& text, size_t size) {
  std::vector<unsigned char> bytes(size);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  if (end != text.data() + text.size() || length != size) return std::nullopt;
  return bytes;
}

}  // namespace

bool signatureValid(std::string_view data, const std::string& base64Signature,
                    const std::string& base64PublicKey) {
  // sodium_init is idempotent and thread-safe; it only fails without a random source.
  if (sodium_init() < 0) return false;
  auto signature = decodeExact(base64Signature, crypto_sign_BYTES);
  auto key = decodeExact(base64PublicKey, crypto_sign_PUBLICKEYBYTES);
  if (!signature || !key) return false;
  return crypto_sign_verify_detached(signature->data(),
                                     reinterpret_cast<const unsigned char*>(data.data()),
                                     data.size(), key->data()) == 0;
}

bool fileSignatureValid(const std::filesystem::path& file, const std::string& base64Signature,
                        const std::string& base64PublicKey) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return false;
  return signatureValid(content.view(), base64Signature, base64PublicKey);
}

}  // namespace nurisol
