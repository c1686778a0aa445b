#pragma once
// Helpers of the wish tests: reading back a written picture and cutting the same rectangle out of a drawn
// frame to compare the two; environment variables set for a test and put back after it.
#include "engine/Widgets.h"
#include "tests/support/ScreenCheck.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wishpng {

using screencheck::LoadPng;

// The RGBA bytes of a rectangle of a frame, row by row; empty when it does not lie inside the frame.
inline std::vector<uint8_t> Crop(const engine::Texture& frame, int x, int y, int w, int h) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > frame.width || y + h > frame.height) return {};
  std::vector<uint8_t> out;
  out.reserve(engine::RgbaBytes(w, h));
  for (int row = y; row < y + h; ++row) {
    const auto* start = frame.rgba.data() + engine::RgbaBytes(frame.width, row) + engine::RgbaBytes(x, 1);
    out.insert(out.end(), start, start + engine::RgbaBytes(w, 1));
  }
  return out;
}

// Sets variables for the test's time and puts the earlier values back when it goes.
class ScopedEnv {
public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { Restore(); }
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
    saved_.clear();
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace wishpng
