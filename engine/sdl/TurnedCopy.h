#pragma once
// Turned (rotated) copies for the software renderer. SDL's software renderer turns the whole source picture
// into a new surface on every call, whatever part of it a region needs; this draws only the pixels of the
// region, sampling the source directly (bilinear for smooth pictures), into a small scratch texture that is
// then blended like any copy. Other renderers turn pictures on the GPU and keep SDL's own path.
#include "engine/sdl/DrawList.h"

#include <SDL.h>

#include <cstdint>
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
  // Call after a composition: a scratch picture grown for a large turned picture is given back.
  void EndFrame();

private:
  SDL_Renderer* r_;
  bool active_ = false;
  SDL_Texture* scratch_ = nullptr;
  int scratchW_ = 0, scratchH_ = 0;
};

// Fills `out` (w x h straight-alpha ARGB pixels, `outPitch` pixels a row) with the source rectangle `src` of
// `pixels` (ARGB, `pitch` bytes a row) drawn into `dst` turned by `angle` degrees clockwise about its centre
// and flipped by `flip`, for the output pixels whose top-left corner is (`ox`, `oy`).
void TurnPixels(const uint32_t* pixels, int pitch, SDL_Rect src, SDL_FRect dst, double angle, int flip, bool smooth,
                int ox, int oy, int w, int h, uint32_t* out, int outPitch);

} // namespace engine::sdl
