/*
 * Draws random bytes from OpenSSL and writes bytes, random or hashed, as lowercase hex. RandomHex
 * and RandomU64 fill their buffers through one helper that throws when the generator fails, so no
 * caller goes on with bytes that were not drawn; Sha256Hex throws likewise when no digest could be
 * made.
 */
#include "cloud/Random.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace cloud {
namespace {
std::string Hex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    // The high half of the byte comes first: 0xA7 becomes "a7".
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 15];
  }
  return out;
}
void Fill(unsigned char* p, std::size_t n) {
  if (RAND_bytes(p, static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes from OpenSSL");
}
}  // namespace

// The text is twice as long as the count: 32 bytes give 64 digits.
std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  Fill(buf.data(), bytes);
  return Hex(buf.data(), bytes);
}

std::uint64_t RandomU64() {
  std::uint64_t v = 0;
  Fill(reinterpret_cast<unsigned char*>(&v), sizeof v);
  return v;
}

std::string Sha256Hex(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Fetched once: every request hashes its token, and an implicit fetch each time costs as much as the hash.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (!sha256 || EVP_Digest(text.data(), text.size(), md, &len, sha256, nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return Hex(md, len);
}

}  // namespace cloud
