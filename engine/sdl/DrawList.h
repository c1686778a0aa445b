#pragma once
// What one frame draws, as a list of texture copies and fills in drawing order. Two lists are compared to find
// the regions of the screen that changed, and only those regions are drawn again over the pixels that stay.
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace engine::sdl {

struct DrawItem {
  enum class Op : uint8_t { Copy, CopyEx, Fill, Geometry };
  Op op = Op::Copy;
  // Writes every pixel of its bounds with full alpha, so it is drawn without blending and hides what is below.
  bool opaque = false;
  bool clipped = false;
  int flip = SDL_FLIP_NONE;
  SDL_Color color{255, 255, 255, 255}; // tint and alpha of a copy, colour of a fill
  SDL_Texture* texture = nullptr;
  uint64_t textureId = 0; // changes whenever the pixels behind `texture` may have changed
  SDL_Rect src{}, dst{};  // Copy; Fill uses dst
  SDL_FRect fdst{};       // CopyEx
  double angle = 0;       // CopyEx, degrees
  SDL_Rect clip{};
  SDL_Rect bounds{}; // the pixels it may touch, clip included
  uint32_t firstVertex = 0, vertexCount = 0; // Geometry
};

struct DrawList {
  std::vector<DrawItem> items;
  std::vector<SDL_Vertex> vertices;
  void Clear() {
    items.clear();
    vertices.clear();
  }
};

bool SameItem(const DrawList& a, const DrawItem& x, const DrawList& b, const DrawItem& y);

// The regions where `before` and `after` may give different pixels, merged into a few rectangles within `area`.
std::vector<SDL_Rect> ChangedRegions(const DrawList& before, const DrawList& after, SDL_Rect area);
// Merges overlapping and nearby rectangles so that few remain; one rectangle when they cover most of `area`.
void MergeRegions(std::vector<SDL_Rect>& rects, SDL_Rect area);

// The index of the last item that hides the whole of `r` (opaque over all of it), or -1.
int LastCovering(const DrawList& list, const SDL_Rect& r);
// Drops the items hidden under a later opaque item that covers them entirely; answers the index (after the
// drop) of the opaque item covering `area`, or -1 when none covers it.
int DropHidden(DrawList& list, const SDL_Rect& area);

// Draws the items that touch `region`, clipped to it, over the pixels there; `background` fills the region
// first unless an opaque item covers it.
// Turned copies go through `turned` when it is given and can draw them.
void ComposeRegion(SDL_Renderer* r, const DrawList& list, const SDL_Rect& region, SDL_Color bg,
                   class TurnedCopies* turned = nullptr);

inline bool Contains(const SDL_Rect& outer, const SDL_Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

} // namespace engine::sdl
