#pragma once
// Turned (rotated) copies for the software renderer. SDL's software renderer turns the whole source picture
// into a new surface on every call, whatever part of it a region needs; this draws only the pixels of the
// region, sampling the source directly (bilinear for smooth pictures), into a small scratch texture that is
// then blended like any copy. Other renderers turn pictures on the GPU and keep SDL's own path.
//
// A small picture that rocks or spins (the rain's red bags) would be turned again on every frame: such pictures
// are turned whole once per step of turn (the step a corner moves under a pixel by) and kept, and a frame only
// blends them.
#include "engine/sdl/DrawList.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine::sdl {

class TurnedCopies {
public:
  explicit TurnedCopies(SDL_Renderer* r);
  ~TurnedCopies();
  TurnedCopies(const TurnedCopies&) = delete;
  TurnedCopies& operator=(const TurnedCopies&) = delete;

  // Whether this renderer's pictures can be read back and turned here.
  bool active() const { return active_; }
  // Draws the CopyEx item `it` within `clip`; answers false when the picture cannot be read (the caller then
  // draws it with SDL).
  bool Draw(const DrawItem& it, const SDL_Rect& clip);
  // Call after a composition: a scratch picture grown for a large turned picture is given back, and kept
  // turned pictures beyond the budget go, the longest unused first.
  void EndFrame();
  size_t keptBytes() const { return keptBytes_; }

  // Kept turned pictures: at most this many pixels each, these many bytes in all (the rain's bags in every
  // turn they take, in a window of the default size), given back after this many frames unused.
  static constexpr int kKeptPixels = 256 * 256;
  static constexpr size_t kKeptBudget = 16u << 20;
  static constexpr uint64_t kKeptFrames = 300;

private:
  struct Key {
    SDL_Texture* texture;
    uint64_t textureId;
    SDL_Rect src;
    int w, h; // the whole-pixel size it is drawn at
    int step; // the turn in steps of `stepDeg`
    float stepDeg;
    int flip;
    uint8_t alpha;
    bool smooth;
    bool operator==(const Key& o) const;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Kept {
    SDL_Texture* texture;
    SDL_Rect box; // its pixels, from the drawn rectangle's whole-pixel corner
    uint64_t used;
  };
  // The kept picture for `it`, turned now if it is not kept; none when the picture is not to be kept.
  const Kept* KeptFor(const DrawItem& it, const uint32_t* pixels, int pitch, bool smooth);
  bool Blend(SDL_Texture* t, SDL_Rect part, SDL_Rect at, const DrawItem& it);

  SDL_Renderer* r_;
  bool active_ = false;
  std::unordered_map<Key, Kept, KeyHash> kept_;
  size_t keptBytes_ = 0;
  uint64_t frame_ = 0;
  SDL_Texture* scratch_ = nullptr;
  int scratchW_ = 0, scratchH_ = 0;
};

// Fills `out` (w x h straight-alpha ARGB pixels, `outPitch` pixels a row) with the source rectangle `src` of
// `pixels` (ARGB, `pitch` bytes a row) drawn into `dst` turned by `angle` degrees clockwise about its centre
// and flipped by `flip`, for the output pixels whose top-left corner is (`ox`, `oy`).
void TurnPixels(const uint32_t* pixels, int pitch, SDL_Rect src, SDL_FRect dst, double angle, int flip, bool smooth,
                int ox, int oy, int w, int h, uint32_t* out, int outPitch);

} // namespace engine::sdl
