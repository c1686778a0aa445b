#pragma once
// AES-128 in ECB mode with PKCS7 padding, the cipher text in standard Base64 with padding. The key is the
// 16 UTF-8 bytes of a text.
#include <optional>
#include <string>
#include <string_view>


class EncryptAndDecrypt {
public:
  // None for empty content, or for a key that is not 16 bytes (one error line, without the key).
  static std::optional<std::string> Encrypt(std::string_view content, std::string_view key);
  // None for empty content and for anything that is not the cipher of a UTF-8 text under this key
  // (bad Base64, wrong padding, not UTF-8); `why`, when given, says which.
  static std::optional<std::string> Decrypt(std::string_view content, std::string_view key, std::string* why = nullptr);
};

