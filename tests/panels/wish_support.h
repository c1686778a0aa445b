#pragma once
// Helpers of the wish tests: reading back a written picture and comparing it with what a drawn frame shows
// of the same area; environment variables set for a test and put back after it.
#include "engine/Widgets.h"
#include "tests/support/ScreenCheck.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wishpng {

using screencheck::LoadPng;

// How far a saved picture of a screen area is from what the frame shows there: the mean difference of the
// colour channels (0-255) over the frame's pixels inside the area, each against the picture's pixel at the
// same place (the picture may be finer than the frame). Answers a large number when nothing compares.
inline double MeanDifference(const engine::Texture& frame, engine::Rect area, const engine::Texture& picture) {
  const float perPixel = static_cast<float>(picture.width) / area.w;
  double sum = 0;
  int count = 0;
  for (int y = static_cast<int>(std::ceil(area.y)); y < static_cast<int>(area.y + area.h) && y < frame.height; ++y)
    for (int x = static_cast<int>(std::ceil(area.x)); x < static_cast<int>(area.x + area.w) && x < frame.width; ++x) {
      const int px = static_cast<int>((static_cast<float>(x) + 0.5f - area.x) * perPixel);
      const int py = static_cast<int>((static_cast<float>(y) + 0.5f - area.y) * perPixel);
      if (x < 0 || y < 0 || px >= picture.width || py >= picture.height) continue;
      const uint8_t* a = frame.rgba.data() + engine::RgbaBytes(frame.width, y) + engine::RgbaBytes(x, 1);
      const uint8_t* b = picture.rgba.data() + engine::RgbaBytes(picture.width, py) + engine::RgbaBytes(px, 1);
      for (int c = 0; c < 3; ++c) sum += std::abs(a[c] - b[c]);
      ++count;
    }
  return count ? sum / (3.0 * count) : 1e9;
}

// The distinct colours of a picture (a blank one has one).
inline size_t Colours(const engine::Texture& t) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 3 < t.rgba.size(); i += 4)
    seen.insert(static_cast<uint32_t>(t.rgba[i] << 16 | t.rgba[i + 1] << 8 | t.rgba[i + 2]));
  return seen.size();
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
