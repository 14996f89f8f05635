#include "update/signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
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

// The file is mapped, not read into memory: its pages come from the page cache as the check
// passes over them and can be dropped again, so an archive of hundreds of megabytes never
// sits in the heap. (A plain Ed25519 signature covers the bytes themselves; a scheme that
// hashes in pieces would need archives signed another way.)
bool openFileSignatureValid(int fd, const std::string& base64Signature,
                            const std::string& base64PublicKey) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto size = static_cast<size_t>(st.st_size);
  if (size == 0) return signatureValid({}, base64Signature, base64PublicKey);  // nothing to map
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return false;
  madvise(mapped, size, MADV_SEQUENTIAL);
  bool valid =
      signatureValid({static_cast<const char*>(mapped), size}, base64Signature, base64PublicKey);
  munmap(mapped, size);
  return valid;
}

bool fileSignatureValid(const std::filesystem::path& file, const std::string& base64Signature,
                        const std::string& base64PublicKey) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool valid = openFileSignatureValid(fd, base64Signature, base64PublicKey);
  close(fd);
  return valid;
}

}  // namespace nurisol
