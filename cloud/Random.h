#pragma once
#include <cstdint>
#include <string>

namespace cloud {

// Unpredictable values from OpenSSL's generator.
std::string RandomHex(std::size_t bytes);
std::uint64_t RandomU64();
std::string Sha256Hex(const std::string& text);

}  // namespace cloud
