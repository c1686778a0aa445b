#include "bless_reference.h"

#include "engine/Widgets.h"
#include "engine/headless/HeadlessFront.h"
#include "engine/sdl/Renderer.h"

#include <SDL_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace blesstest {

namespace {

namespace fs = std::filesystem;

// Small differences of anti-aliasing are allowed; a moved widget or a changed text is far above this.
constexpr double kMeanDifferenceLimit = 1.0;

std::shared_ptr<engine::Texture> LoadPng(const std::string& file) {
  SDL_Surface* s = IMG_Load(file.c_str());
  if (!s) return nullptr;
  auto t = engine::sdl::SurfaceToTexture(s);
  SDL_FreeSurface(s);
  return t;
}

double MeanDifference(const engine::Texture& a, const engine::Texture& b) {
  if (a.width != b.width || a.height != b.height) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return sum / static_cast<double>(a.rgba.size());
}

} // namespace

::testing::AssertionResult MatchesReference(engine::HeadlessFront& front, const std::string& name) {
  const fs::path source = BLESSING_SOURCE_DIR;
  const fs::path look = source / "screenshots" / "bless";
  std::error_code ec;
  fs::create_directories(look, ec);
  front.Screenshot((look / (name + ".png")).string());

  const fs::path ref = source / "tests" / "panels" / "reference" / (name + ".png");
  if (std::getenv("BLESSING_UPDATE_REFERENCE") && !front.Screenshot(ref.string()))
    return ::testing::AssertionFailure() << "cannot write " << ref;
  auto frame = front.Pixels();
  if (!frame) return ::testing::AssertionFailure() << "no frame drawn";
  auto want = LoadPng(ref.string());
  if (!want) return ::testing::AssertionFailure() << "missing reference " << ref << " (BLESSING_UPDATE_REFERENCE=1 writes it)";
  const double diff = MeanDifference(*frame, *want);
  if (diff <= kMeanDifferenceLimit) return ::testing::AssertionSuccess();
  const std::string actual = ::testing::TempDir() + name + "_actual.png";
  front.Screenshot(actual);
  return ::testing::AssertionFailure() << name << " differs from " << ref << " (mean difference " << diff
                                       << "); this run's frame is " << actual;
}

} // namespace blesstest
