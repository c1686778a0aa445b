// Bounded text and picture caches: one face per style at any number of sizes, and a texture cache that keeps
// to its budget by dropping what was drawn longest ago.
#include "SceneFixture.h"

#include "engine/sdl/Fonts.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/TextureCache.h"

#include <SDL.h>

#include <cstring>
#include <string>

using namespace scene;
using namespace engine;

namespace {

SDL_Surface* Draw(const std::string& text, int px, bool bold = false) {
  sdl::TextStyle st;
  st.text = text;
  st.pixelSize = px;
  st.bold = bold;
  return sdl::Fonts::Get().Render(st);
}

bool Same(SDL_Surface* a, SDL_Surface* b) { return SameSurface(a, b); }

TEST_F(SceneTest, TextAtAnySizeUsesOneFacePerStyleAndDrawsAsAtItsOwnSize) {
  sdl::Fonts& fonts = sdl::Fonts::Get();
  fonts.Close();
  SDL_Surface* first = Draw("福星高照 Lv.7", 30);
  ASSERT_TRUE(first);
  // A scale tween passes through every size from tiny to large, in both styles.
  for (int px = 1; px <= 96; px += 5) {
    SDL_FreeSurface(Draw("福星高照", px));
    SDL_FreeSurface(Draw("福星高照", px, true));
  }
  EXPECT_LE(fonts.openFaces(), 2);
  SDL_Surface* again = Draw("福星高照 Lv.7", 30);
  EXPECT_TRUE(Same(first, again)) << "a face resized back to 30 px draws other pixels than at 30 px first";
  SDL_FreeSurface(first);
  SDL_FreeSurface(again);
}

TEST_F(SceneTest, TheTextureCacheKeepsToItsBudgetDroppingTheLeastRecentlyDrawn) {
  sdl::TextureCache& cache = front.renderer()->cache();
  cache.Clear();
  constexpr size_t kBudget = 2u << 20;
  cache.SetBudget(kBudget);
  Text* kept = Box("Kept", {540, 200}, {1000, 200})->AddComponent<Text>();
  kept->SetText("一直在的字");
  kept->SetFontSize(90);
  Text* counter = Box("Counter", {540, 900}, {1000, 300})->AddComponent<Text>();
  counter->SetFontSize(120);
  // A counter that changes on every frame makes a new picture every frame, for a long session.
  for (int i = 0; i < 400; ++i) {
    counter->SetText("祈福值 " + std::to_string(100000 + i));
    front.RunFrames(1);
    front.Pixels();
    EXPECT_LE(cache.bytes(), kBudget) << "after frame " << i;
  }
  int rasters = cache.rasterCount();
  Engine::MarkDirty();
  front.renderer()->Invalidate();
  front.Pixels();
  EXPECT_EQ(cache.rasterCount(), rasters) << "the text drawn on every frame was dropped";
  cache.SetBudget(sdl::TextureCache::kDefaultBudget);
}

} // namespace
