// Turned copies drawn by the engine on the software renderer land where SDL's own turned copies land: same
// place, same turn, same flip, over the pixels below, only the resampling may differ a little.
#include "engine/sdl/DrawList.h"
#include "engine/sdl/TurnedCopy.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace engine::sdl;

namespace {

constexpr int kW = 160, kH = 160;

// A software renderer drawing into memory that the test can read. The surface is declared first
// because the renderer is created from it, and it is freed last because the renderer still points
// to it.
struct Target {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  ~Target() {
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
  }
  uint32_t At(int x, int y) const {
    // The pitch counts bytes and may include padding, so it is divided by the 4 bytes of a pixel
    // instead of using the width. SDL queues draw calls: flush the renderer before reading here.
    return static_cast<const uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x];
  }
};

// A picture that shows every turn and flip: a red top half, a blue bottom left, a green bottom right corner, a
// transparent border and a translucent stripe.
SDL_Texture* Picture(SDL_Renderer* r, int w, int h) {
  // Streaming access is what lets the texture be locked, here for writing; the last test shows
  // that a static one is refused by Draw.
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  void* px = nullptr;
  int pitch = 0;
  SDL_LockTexture(t, nullptr, &px, &pitch);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = 0;
      // For the 60x80 picture used below, rows 3 to 39 are red; under them columns 3 to 39 are
      // blue and 40 to 56 green.
      if (x >= 3 && y >= 3 && x < w - 3 && y < h - 3)
        v = y < h / 2 ? 0xFFE02020u : (x < w * 2 / 3 ? 0xFF2040E0u : 0xFF20C040u);
      // Overwrites rows 36 to 43 of an 80 high picture with half-transparent yellow. Testing v
      // first keeps the border transparent there.
      if (v && y >= h / 2 - 4 && y < h / 2 + 4) v = 0x80FFFF00u;
      static_cast<uint32_t*>(px)[y * (pitch / 4) + x] = v;
    }
  SDL_UnlockTexture(t);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return t;
}

void Clear(Target& t) {
  SDL_SetRenderDrawColor(t.r, 250, 240, 200, 255);
  SDL_RenderClear(t.r);
}

} // namespace

TEST(TurnedCopyTest, LandsWhereSdlsOwnTurnedCopyLands) {
  struct Case {
    const char* name;
    SDL_Rect src;
    SDL_FRect dst;
    double angle;
    int flip;
    SDL_Color mod;
  };
  const Case cases[] = {
      {"a small turn at its own size", {0, 0, 60, 80}, {50.3f, 40.6f, 60, 80}, 3.5, SDL_FLIP_NONE, {255, 255, 255, 255}},
      {"a quarter turn, scaled up", {0, 0, 60, 80}, {30, 30, 75, 100}, 90, SDL_FLIP_NONE, {255, 255, 255, 255}},
      {"turned the other way, flipped, tinted and faded", {0, 0, 60, 80}, {40.5f, 20.25f, 66, 88}, -37, SDL_FLIP_HORIZONTAL, {255, 200, 120, 160}},
      {"part of the picture, scaled down", {10, 20, 40, 50}, {60, 50, 30, 38}, 12, SDL_FLIP_NONE, {255, 255, 255, 255}},
  };
  // SDL lands on whole pixels in ways of its own (a half pixel either way with a flip); a shifted, mirrored or
  // wrongly turned picture differs over whole rows of pixels. A picture of a known id is turned whole and kept,
  // at the nearest step of turn.
  for (const uint64_t id : {uint64_t{0}, uint64_t{7}})
  for (const Case& c : cases) {
    Target sdl, ours;
    ASSERT_TRUE(sdl.r && ours.r);
    TurnedCopies turned(ours.r);
    ASSERT_TRUE(turned.active());
    SDL_Texture* a = Picture(sdl.r, 60, 80);
    SDL_Texture* b = Picture(ours.r, 60, 80);
    Clear(sdl);
    Clear(ours);
    SDL_SetTextureColorMod(a, c.mod.r, c.mod.g, c.mod.b);
    SDL_SetTextureAlphaMod(a, c.mod.a);
    SDL_RenderCopyExF(sdl.r, a, &c.src, &c.dst, c.angle, nullptr, static_cast<SDL_RendererFlip>(c.flip));
    DrawItem it;
    it.op = DrawItem::Op::CopyEx;
    it.texture = b;
    it.textureId = id;
    it.src = c.src;
    it.fdst = c.dst;
    it.angle = c.angle;
    it.flip = c.flip;
    it.color = c.mod;
    it.bounds = {0, 0, kW, kH};
    ASSERT_TRUE(turned.Draw(it, {0, 0, kW, kH}));
    SDL_RenderFlush(sdl.r);
    SDL_RenderFlush(ours.r);
    double total = 0;
    int far = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint32_t p = sdl.At(x, y), q = ours.At(x, y);
        int d = 0;
        for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((q >> s) & 0xFF)));
        total += d;
        if (d > 96) ++far;
      }
    EXPECT_LT(total / (kW * kH), 2.5) << c.name << ", id " << id;
    EXPECT_LT(far, 60) << c.name << ", id " << id;
    EXPECT_EQ(turned.keptBytes() > 0, id != 0) << c.name;
    SDL_DestroyTexture(a);
    SDL_DestroyTexture(b);
  }
}

TEST(TurnedCopyTest, APixelIsTheSameWhicheverRegionDrawsIt) {
  Target whole, parts;
  TurnedCopies a(whole.r), b(parts.r);
  SDL_Texture* ta = Picture(whole.r, 60, 80);
  SDL_Texture* tb = Picture(parts.r, 60, 80);
  Clear(whole);
  Clear(parts);
  DrawItem it;
  it.op = DrawItem::Op::CopyEx;
  it.src = {0, 0, 60, 80};
  it.fdst = {37.7f, 31.2f, 71, 93};
  it.angle = 21.3;
  it.bounds = {0, 0, kW, kH};
  it.texture = ta;
  ASSERT_TRUE(a.Draw(it, {0, 0, kW, kH}));
  it.texture = tb;
  // The three regions tile the 160x160 target: 77 + 83 across and 61 + 99 down. An overlap would
  // blend translucent pixels twice, a gap would leave background. The seams run through the
  // picture, whose middle is near (73, 78), and the item's bounds stay whole so that only the
  // region changes.
  for (SDL_Rect r : {SDL_Rect{0, 0, 77, 160}, SDL_Rect{77, 0, 83, 61}, SDL_Rect{77, 61, 83, 99}}) {
    SDL_RenderSetClipRect(parts.r, &r);
    ASSERT_TRUE(b.Draw(it, r));
  }
  SDL_RenderFlush(whole.r);
  SDL_RenderFlush(parts.r);
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) differ += whole.At(x, y) != parts.At(x, y);
  // No tolerance here, unlike against SDL: a partly redrawn frame would otherwise show seams.
  EXPECT_EQ(differ, 0);
  SDL_DestroyTexture(ta);
  SDL_DestroyTexture(tb);
}

TEST(TurnedCopyTest, PicturesThatCannotBeReadAreLeftToSdl) {
  Target t;
  TurnedCopies turned(t.r);
  SDL_Texture* fixed = SDL_CreateTexture(t.r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 8, 8);
  DrawItem it;
  it.op = DrawItem::Op::CopyEx;
  it.texture = fixed;
  it.src = {0, 0, 8, 8};
  it.fdst = {10, 10, 8, 8};
  it.angle = 10;
  it.bounds = {0, 0, 40, 40};
  EXPECT_FALSE(turned.Draw(it, {0, 0, 40, 40}));
  SDL_DestroyTexture(fixed);
}

TEST(TurnedCopyTest, AKeptPictureServesNearbyTurnsAndGoesWhenUnused) {
  Target t;
  TurnedCopies turned(t.r);
  SDL_Texture* picture = Picture(t.r, 60, 80);
  DrawItem it;
  it.op = DrawItem::Op::CopyEx;
  it.texture = picture;
  it.textureId = 3;
  it.src = {0, 0, 60, 80};
  it.fdst = {30.4f, 20.8f, 60, 80};
  it.angle = 10;
  it.bounds = {0, 0, kW, kH};
  ASSERT_TRUE(turned.Draw(it, {0, 0, kW, kH}));
  ASSERT_GT(turned.keptBytes(), 0u);
  // A step of turn moves a corner of this 60x80 picture by a pixel: about 1.15 degrees.
  struct Case {
    const char* name;
    double angle;
    float x;
    uint64_t id;
    bool turnedAgain;
  };
  const Case cases[] = {
      {"a tenth of a degree more, elsewhere", 10.1, 71.9f, 3, false},
      {"a turn of more than a step", 14, 30.4f, 3, true},
      {"back to the first turn", 10, 50, 3, false},
      {"the picture's pixels changed", 10, 30.4f, 4, true},
  };
  for (const Case& c : cases) {
    const size_t before = turned.keptBytes();
    it.angle = c.angle;
    it.fdst.x = c.x;
    it.textureId = c.id;
    ASSERT_TRUE(turned.Draw(it, {0, 0, kW, kH}));
    EXPECT_EQ(turned.keptBytes() > before, c.turnedAgain) << c.name;
  }
  for (uint64_t f = 0; f <= TurnedCopies::kKeptFrames + 60; ++f) turned.EndFrame();
  EXPECT_EQ(turned.keptBytes(), 0u) << "unused pictures are given back";
  SDL_DestroyTexture(picture);
}
