/*
 * Parses hexadecimal colour text into float components.
 */
#include "engine/Math.h"

namespace engine {

bool Color::Parse(std::string_view t, Color& out) {
  if (t.empty() || t[0] != '#') return false;
  t.remove_prefix(1);
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  // Every character is checked before out is written, so a failed parse leaves it unchanged.
  for (char ch : t)
    if (hex(ch) < 0) return false;
  auto digit = [&](size_t i) { return static_cast<float>(hex(t[i])); };
  // Two digits make one component: "80" gives (8 * 16 + 0) / 255, about 0.502.
  auto byte = [&](size_t i) { return (digit(i) * 16 + digit(i + 1)) / 255.0f; };
  if (t.size() == 3) {
    out = {digit(0) / 15.0f, digit(1) / 15.0f, digit(2) / 15.0f, 1};
    return true;
  }
  if (t.size() == 6 || t.size() == 8) {
    out = {byte(0), byte(2), byte(4), t.size() == 8 ? byte(6) : 1.0f};
    return true;
  }
  return false;
}

} // namespace engine
