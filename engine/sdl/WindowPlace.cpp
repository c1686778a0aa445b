#include "engine/sdl/WindowPlace.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine::sdl {

WindowBox FirstWindow(const WindowBox& usable, int width, int height) {
  const double aspect = height > 0 ? static_cast<double>(width) / height : 9.0 / 16.0;
  int h = std::min(height, static_cast<int>(std::floor(usable.h * 0.9)));
  int w = static_cast<int>(std::lround(h * aspect));
  if (w > usable.w) { // a very narrow display: the width decides
    w = usable.w;
    h = static_cast<int>(std::lround(w / aspect));
  }
  w = std::max(w, kMinWindowWidth);
  h = std::max(h, kMinWindowHeight);
  WindowBox box{usable.x + (usable.w - w) / 2, usable.y + (usable.h - h) / 2, w, h};
  box.y = std::max(box.y, usable.y); // never above the top edge, even when the minimum does not fit
  box.x = std::max(box.x, usable.x);
  return box;
}

std::optional<WindowBox> RestoredWindow(const WindowBox& saved, const std::vector<WindowBox>& usable) {
  if (saved.w < kMinWindowWidth || saved.h < kMinWindowHeight) return std::nullopt;
  for (const WindowBox& u : usable) {
    if (saved.w > u.w || saved.h > u.h) continue;
    // The top edge (where the title bar is grabbed) must be on this area, with some of its width.
    const bool topOn = saved.y >= u.y && saved.y < u.y + u.h - 40;
    const int left = std::max(saved.x, u.x), right = std::min(saved.x + saved.w, u.x + u.w);
    if (topOn && right - left >= 100) return saved;
  }
  return std::nullopt;
}

std::optional<WindowBox> ReadWindowBox(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  std::istringstream s(line);
  WindowBox b;
  std::string rest;
  if (!(s >> b.x >> b.y >> b.w >> b.h) || (s >> rest)) return std::nullopt;
  return b;
}

bool WriteWindowBox(const std::string& path, const WindowBox& box) {
  std::ofstream out(path, std::ios::trunc);
  out << box.x << ' ' << box.y << ' ' << box.w << ' ' << box.h << '\n';
  return static_cast<bool>(out);
}

} // namespace engine::sdl
