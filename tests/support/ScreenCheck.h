#pragma once
// Screenshot checks against committed reference pictures. A pixel has changed when one of its channels
// differs by more than a little anti-aliasing; the frame may have a few changed pixels, each named region
// (a widget's rectangle) hardly any, so a missing badge or a changed label fails where a mean over the whole
// frame would not. A failure writes this run's frame and a diff picture (changed pixels in red over the
// faded reference) under <build>/screenshot-diffs; every frame checked is also written under
// <build>/screenshots/<folder> for a person to look at. BLESSING_UPDATE_REFERENCE=1 rewrites the references.
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Widgets.h"
#include "engine/headless/HeadlessFront.h"
#include "engine/sdl/Renderer.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace screencheck {

// Channel differences up to this are anti-aliasing.
inline constexpr int kChannelTolerance = 40;
// Changed pixels the whole frame may have, per million pixels (about 260 of a 540x960 frame).
inline constexpr long kFramePerMillion = 500;
// Changed pixels a named region may have: this share of its area, and at least a few.
inline constexpr double kRegionShare = 0.005;
inline constexpr long kRegionFloor = 3;

struct Region {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0; // pixels of the frame
};

// The pixel rectangle of a widget as the front draws it now.
inline Region RegionOf(const std::string& name, const engine::GameObject* widget, const engine::HeadlessFront& front) {
  if (!widget) return {name + " (none)", 0, 0, 0, 0};
  const engine::Rect world = widget->WorldRect();
  const engine::Letterbox lb = engine::ComputeLetterbox(front.size());
  const engine::Vector2 a = lb.ToTarget({world.x, world.y});
  return {name, static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(a.y)),
          static_cast<int>(std::ceil(world.w * lb.scale)), static_cast<int>(std::ceil(world.h * lb.scale))};
}

// A PNG file's pixels, or none.
inline std::shared_ptr<engine::Texture> LoadPng(const std::string& file) {
  SDL_Surface* s = IMG_Load(file.c_str());
  if (!s) return nullptr;
  auto t = engine::sdl::SurfaceToTexture(s);
  SDL_FreeSurface(s);
  return t;
}

namespace detail {
inline bool Changed(const engine::Texture& a, const engine::Texture& b, std::size_t pixel) {
  for (std::size_t c = 0; c < 4; ++c)
    if (std::abs(int(a.rgba[pixel * 4 + c]) - int(b.rgba[pixel * 4 + c])) > kChannelTolerance) return true;
  return false;
}
} // namespace detail

// Compares the current frame with <referenceDir>/<name>.png: each region, and the whole frame unless told
// not to (a frame whose other parts move by design).
inline ::testing::AssertionResult MatchesReference(engine::HeadlessFront& front, const std::string& referenceDir,
                                                   const std::string& folder, const std::string& name,
                                                   const std::vector<Region>& regions = {}, bool wholeFrame = true) {
  namespace fs = std::filesystem;
  const fs::path build = BLESSING_BUILD_DIR;
  std::error_code ec;
  fs::create_directories(build / "screenshots" / folder, ec);
  front.Screenshot((build / "screenshots" / folder / (name + ".png")).string());
  const fs::path ref = fs::path(referenceDir) / (name + ".png");
  if (std::getenv("BLESSING_UPDATE_REFERENCE") && !front.Screenshot(ref.string()))
    return ::testing::AssertionFailure() << "cannot write " << ref;
  auto frame = front.Pixels();
  if (!frame) return ::testing::AssertionFailure() << "no frame drawn";
  auto want = LoadPng(ref.string());
  if (!want) return ::testing::AssertionFailure() << "missing reference " << ref << " (BLESSING_UPDATE_REFERENCE=1 writes it)";
  if (want->width != frame->width || want->height != frame->height)
    return ::testing::AssertionFailure() << name << ": the frame is " << frame->width << "x" << frame->height
                                         << ", the reference " << want->width << "x" << want->height;
  const std::size_t pixels = static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height);
  std::vector<bool> changed(pixels);
  long total = 0;
  for (std::size_t i = 0; i < pixels; ++i) total += (changed[i] = detail::Changed(*frame, *want, i)) ? 1 : 0;

  std::string faults;
  const long frameBudget = static_cast<long>(pixels) * kFramePerMillion / 1000000;
  if (wholeFrame && total > frameBudget)
    faults += " the frame has " + std::to_string(total) + " changed pixels (at most " + std::to_string(frameBudget) + ");";
  for (const Region& r : regions) {
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(frame->width, r.x + r.w), y1 = std::min(frame->height, r.y + r.h);
    if (x1 <= x0 || y1 <= y0) {
      faults += " region " + r.name + " is not on the frame;";
      continue;
    }
    long inRegion = 0;
    for (int y = y0; y < y1; ++y) {
      const auto row = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame->width);
      for (int x = x0; x < x1; ++x)
        inRegion += changed[row + static_cast<std::size_t>(x)] ? 1 : 0;
    }
    const long budget = std::max(kRegionFloor, static_cast<long>(kRegionShare * (x1 - x0) * (y1 - y0)));
    if (inRegion > budget)
      faults += " region " + r.name + " has " + std::to_string(inRegion) + " changed pixels (at most " +
                std::to_string(budget) + ");";
  }
  if (faults.empty()) return ::testing::AssertionSuccess();

  const fs::path diffs = build / "screenshot-diffs";
  fs::create_directories(diffs, ec);
  const std::string actual = (diffs / (name + "_actual.png")).string();
  const std::string diffFile = (diffs / (name + "_diff.png")).string();
  front.Screenshot(actual);
  engine::Texture diff = *want;
  for (std::size_t i = 0; i < pixels; ++i) {
    uint8_t* p = &diff.rgba[i * 4];
    if (changed[i]) {
      p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
    } else {
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] / 4 + 160);
    }
  }
  engine::sdl::SavePNG(diff, diffFile);
  return ::testing::AssertionFailure() << name << " differs from " << ref << ":" << faults << " this run's frame is "
                                       << actual << ", the changed pixels are in " << diffFile;
}

} // namespace screencheck
