// Update archives are signed with Ed25519; only an archive whose signature verifies under the
// key built into the app is ever unpacked.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nurisol {

// True when `base64Signature` (64 bytes) is a valid signature of `data` under
// `base64PublicKey` (32 raw bytes). Standard base64 with padding; anything malformed
// (bad base64, wrong length, empty) is invalid.
bool signatureValid(std::string_view data, const std::string& base64Signature,
                    const std::string& base64PublicKey);

// The same for the whole content of a regular file, mapped rather than read into memory; a
// file that cannot be opened (a link included) or mapped is invalid.
bool fileSignatureValid(const std::filesystem::path& file, const std::string& base64Signature,
                        const std::string& base64PublicKey);

// The same for a regular file already open for reading (`fd` stays open).
bool openFileSignatureValid(int fd, const std::string& base64Signature,
                            const std::string& base64PublicKey);

}  // namespace nurisol
