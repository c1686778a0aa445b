/*
 * Turns a text into AES cipher text in Base64 and back. Encrypting pads and enciphers the bytes,
 * then encodes them; decrypting undoes these steps in reverse and checks each result, so input
 * that fails a check gives none and a reason. The helpers share no state, and both directions run
 * through one cipher routine, which relies on its callers to have checked the key length.
 */
#include "save/EncryptAndDecrypt.h"

#include "engine/Log.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace {

// OpenSSL takes the key as a bare pointer and reads 16 bytes from it, so both public methods
// compare the length with this before a key gets that far.
constexpr size_t kKeyBytes = 16;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// AES-128-ECB with PKCS7 padding, one way or the other. Answers none when OpenSSL refuses (on decryption:
// the padding does not check out).
std::optional<std::string> Run(std::string_view in, std::string_view key, bool encrypt) {
  Ctx ctx(EVP_CIPHER_CTX_new());
  // ECB has no initialization vector, hence the second null. Padding is on by default in OpenSSL.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, Bytes(key), nullptr, encrypt ? 1 : 0) != 1)
    return std::nullopt;
  // Padding adds 1 to 16 bytes: 5 bytes encrypt to 16, and 16 bytes to 32. The extra block length
  // leaves room for that.
  std::string out(in.size() + EVP_MAX_BLOCK_LENGTH, '\0');
  int n = 0, tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n, Bytes(in), static_cast<int>(in.size())) != 1) return std::nullopt;
  // The last block comes out only here, written behind the n bytes so far; on decryption this is
  // also where the padding is checked and dropped.
  if (EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1) return std::nullopt;
  out.resize(static_cast<size_t>(n) + static_cast<size_t>(tail));
  return out;
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict standard Base64: whole groups of four, padding only at the end.
std::optional<std::string> FromBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  // EVP_DecodeBlock tolerates white space at the ends, so the strict check has to come first. It
  // also refuses a '=' anywhere but in the last two places.
  for (size_t i = 0; i + pad < text.size(); ++i)
    if (!IsBase64Char(text[i])) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(text), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The decoder counts padding as zero bytes: "TQ==" decodes to 3 bytes with pad 2, which leaves
  // the 1 real byte.
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

std::string ToBase64(std::string_view bytes) {
  // Each started group of three bytes takes four characters: 16 bytes give 18 / 3 * 4 = 24. The
  // encoder also writes a closing zero, which lands on the string's own terminator.
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), Bytes(bytes), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length of the sequence; 0 marks a byte that cannot start
    // one, such as a continuation byte.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // Keeps the lead byte's payload bits; each further byte adds six. E6 84 BF gives 6, then
    // 0x184, then 0x613F.
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes C0 80, for example, decode to 0, which is below the two-byte minimum of 0x80.
    if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += len;
  }
  return true;
}

} // namespace

std::optional<std::string> EncryptAndDecrypt::Encrypt(std::string_view content, std::string_view key) {
  if (content.empty()) return std::nullopt;
  if (key.size() != kKeyBytes) {
    engine::Debug::LogError("encryption key of {} bytes refused: AES-128 needs {}", key.size(), kKeyBytes);
    return std::nullopt;
  }
  auto cipher = Run(content, key, true);
  if (!cipher) return std::nullopt;
  return ToBase64(*cipher);
}

std::optional<std::string> EncryptAndDecrypt::Decrypt(std::string_view content, std::string_view key,
                                                      std::string* why) {
  auto fail = [why](const char* reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (content.empty()) return fail("empty");
  if (key.size() != kKeyBytes) return fail("the key is not 16 bytes");
  auto cipher = FromBase64(content);
  if (!cipher) return fail("not Base64");
  if (cipher->empty() || cipher->size() % 16 != 0) return fail("not whole cipher blocks");
  auto plain = Run(*cipher, key, false);
  if (!plain) return fail("the padding does not check out (wrong key or damaged)");
  // A wrong key can by chance leave bytes that end in valid padding, a single 01 being enough, so
  // the text itself is checked as well.
  if (!IsUtf8(*plain)) return fail("not UTF-8 text (wrong key or damaged)");
  return plain;
}

