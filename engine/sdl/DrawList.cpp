/*
 * Finds where two frames' draw lists differ and draws a list again inside one region.
 * ChangedRegions pairs items through SameItem, collects the bounds of those left unpaired and
 * hands them to MergeRegions, which trades some extra area for fewer rectangles. ComposeRegion
 * starts at the topmost item that hides the whole region, found by LastCovering, and DropHidden
 * uses the same search to shorten a list. The comparison works on plain data; ComposeRegion alone
 * touches the renderer.
 */
#include "engine/sdl/DrawList.h"

#include "engine/sdl/TurnedCopy.h"

#include <algorithm>
#include <cstring>

namespace engine::sdl {

namespace {

bool Eq(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool Eq(const SDL_FRect& a, const SDL_FRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool Eq(const SDL_Color& a, const SDL_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

bool Empty(const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }

// The smallest rectangle around both. An empty rectangle would still stretch the result to its
// corner, which is why MergeRegions removes empty ones first.
SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Widened before multiplying so that large rectangles do not overflow an int; negative sizes count
// as 0.
long long Area(const SDL_Rect& r) { return static_cast<long long>(std::max(0, r.w)) * std::max(0, r.h); }

// What an opaque item hides for certain: its bounds within its clip.
SDL_Rect Hidden(const DrawItem& it) { return it.bounds; }

} // namespace

// Compares exactly, without tolerance, so a tiny move counts as a change. The texture id is
// compared besides the pointer because a texture can keep its address while its pixels change.
bool SameItem(const DrawList& a, const DrawItem& x, const DrawList& b, const DrawItem& y) {
  if (x.op != y.op || x.opaque != y.opaque || x.clipped != y.clipped || x.flip != y.flip || !Eq(x.color, y.color) ||
      x.texture != y.texture || x.textureId != y.textureId || !Eq(x.bounds, y.bounds))
    return false;
  // The clip of an unclipped item has no effect on the picture, so a difference there is ignored.
  if (x.clipped && !Eq(x.clip, y.clip)) return false;
  switch (x.op) {
  case DrawItem::Op::Copy: return Eq(x.src, y.src) && Eq(x.dst, y.dst);
  case DrawItem::Op::CopyEx: return Eq(x.src, y.src) && Eq(x.fdst, y.fdst) && x.angle == y.angle;
  case DrawItem::Op::Fill: return Eq(x.dst, y.dst);
  case DrawItem::Op::Geometry:
    if (x.vertexCount != y.vertexCount) return false;
    // Vertices are compared by value through each list's own offset, since the same shape may
    // start at another index when earlier geometry was added or removed.
    for (uint32_t i = 0; i < x.vertexCount; ++i) {
      const SDL_Vertex& p = a.vertices[x.firstVertex + i];
      const SDL_Vertex& q = b.vertices[y.firstVertex + i];
      if (p.position.x != q.position.x || p.position.y != q.position.y || p.tex_coord.x != q.tex_coord.x ||
          p.tex_coord.y != q.tex_coord.y || !Eq(p.color, q.color))
        return false;
    }
    return true;
  }
  return false;
}

std::vector<SDL_Rect> ChangedRegions(const DrawList& before, const DrawList& after, SDL_Rect area) {
  std::vector<SDL_Rect> out;
  const auto& a = before.items;
  const auto& b = after.items;
  auto add = [&](const DrawItem& it) {
    SDL_Rect r;
    if (SDL_IntersectRect(&it.bounds, &area, &r)) out.push_back(r);
  };
  // Walk both lists in step; where they part, look a little ahead for the point where they meet again, so that
  // an item shown or hidden in the middle does not mark everything after it. Items met on both sides in the
  // same order give the same pixels; every other item's place is changed.
  constexpr size_t kLookAhead = 48;
  // Example: A B C before and A X B C after. A matches, then B meets X; the search in the new list
  // finds B one place on, so X alone is marked and B and C match again.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (SameItem(before, a[i], after, b[j])) {
      ++i, ++j;
      continue;
    }
    // The search starts one past the current item and stops before j + 48, so a mismatch costs at
    // most 47 comparisons in each direction.
    size_t k = j + 1, limit = std::min(b.size(), j + kLookAhead);
    while (k < limit && !SameItem(before, a[i], after, b[k])) ++k;
    if (k < limit) { // b[j, k) were added
      for (; j < k; ++j) add(b[j]);
      continue;
    }
    k = i + 1, limit = std::min(a.size(), i + kLookAhead);
    while (k < limit && !SameItem(before, a[k], after, b[j])) ++k;
    if (k < limit) { // a[i, k) were removed
      for (; i < k; ++i) add(a[i]);
      continue;
    }
    // Neither item turns up nearby, so both places are marked: the old one must be erased and the
    // new one drawn. Both indexes advance, which keeps the walk finite.
    add(a[i++]);
    add(b[j++]);
  }
  for (; i < a.size(); ++i) add(a[i]);
  for (; j < b.size(); ++j) add(b[j]);
  MergeRegions(out, area);
  // A scaled copy cut by a region's edge samples its picture a little differently from one drawn whole, so a
  // region takes in every scaled copy it touches.
  for (int round = 0; round < 8; ++round) {
    bool grown = false;
    for (SDL_Rect& r : out)
      for (const DrawItem& it : b) {
        // Unscaled copies are skipped, since cutting them does not change how they are sampled.
        // The new list is the one examined because it is the one to be drawn.
        if (it.op != DrawItem::Op::Copy || (it.src.w == it.dst.w && it.src.h == it.dst.h)) continue;
        SDL_Rect in;
        if (!SDL_IntersectRect(&it.bounds, &r, &in) || Contains(r, it.bounds)) continue;
        SDL_Rect u = Union(r, it.bounds);
        SDL_IntersectRect(&u, &area, &r);
        grown = true;
      }
    if (!grown) return out;
    // Grown regions may now overlap or touch further scaled copies, so they are merged and checked
    // again. If eight rounds do not settle it, the whole area is redrawn.
    MergeRegions(out, area);
  }
  return {area};
}

// Works in place and in three steps: join cheap pairs, force the count down to the limit, then
// give up on separate regions if they fill much of the area.
void MergeRegions(std::vector<SDL_Rect>& rects, SDL_Rect area) {
  std::erase_if(rects, Empty);
  // Two rectangles become one when that costs little more than drawing both.
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        SDL_Rect u = Union(rects[i], rects[j]);
        // Joins when the union is at most 1.25 times both areas plus 1024 pixels. Two 10x10
        // squares spanning 100x10 pass (4000 <= 5096); two 100x100 squares spanning 300x100 do not
        // (120000 > 104096).
        if (Area(u) * 4 <= (Area(rects[i]) + Area(rects[j])) * 5 + 4096) {
          rects[i] = u;
          rects.erase(rects.begin() + static_cast<long>(j));
          // The scan starts over because the indexes have shifted and the larger rectangle may now
          // join with ones already passed. Each merge removes a rectangle, so this ends.
          merged = true;
          break;
        }
      }
  }
  constexpr size_t kMaxRegions = 12;
  while (rects.size() > kMaxRegions) {
    // The pair whose union adds the least.
    size_t bi = 0, bj = 1;
    long long best = -1;
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        long long grow = Area(Union(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]);
        if (best < 0 || grow < best) best = grow, bi = i, bj = j;
      }
    rects[bi] = Union(rects[bi], rects[bj]);
    rects.erase(rects.begin() + static_cast<long>(bj));
  }
  long long total = 0;
  for (auto& r : rects) total += Area(r);
  // The limit is 70 percent of the area, with overlaps counted twice: for 1280x720 that is 645120
  // pixels. A lone rectangle is left as it is.
  if (rects.size() > 1 && total * 10 >= Area(area) * 7) rects = {area};
}

// Searches from the top down, so the first hit hides the most. One item must cover `r` by itself;
// several opaque items that cover it together are not recognised.
int LastCovering(const DrawList& list, const SDL_Rect& r) {
  for (int i = static_cast<int>(list.items.size()) - 1; i >= 0; --i) {
    const DrawItem& it = list.items[static_cast<size_t>(i)];
    if (it.opaque && Contains(Hidden(it), r)) return i;
  }
  return -1;
}

int DropHidden(DrawList& list, const SDL_Rect& area) {
  int k = LastCovering(list, area);
  // -1 means that nothing covers the area and 0 that nothing lies below the cover, so there is
  // nothing to drop.
  if (k <= 0) return k;
  SDL_Rect cover = Hidden(list.items[static_cast<size_t>(k)]);
  auto& items = list.items;
  size_t keep = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // Items below the cover that stick out of it are kept. With the cover at 3, items 0 and 1
    // inside it and item 2 sticking out, item 2 moves to 0, the cover to 1, and 1 is returned.
    // Vertices stay put, so the offsets of kept geometry remain valid.
    if (i < static_cast<size_t>(k) && Contains(cover, items[i].bounds)) continue;
    if (keep != i) items[keep] = items[i];
    if (i == static_cast<size_t>(k)) k = static_cast<int>(keep);
    ++keep;
  }
  items.resize(keep);
  return k;
}

void ComposeRegion(SDL_Renderer* r, const DrawList& list, const SDL_Rect& region, SDL_Color bg, TurnedCopies* turned) {
  int start = LastCovering(list, region);
  SDL_RenderSetClipRect(r, &region);
  // Without a covering item, old pixels would show through blended ones, so the region is first
  // overwritten with the background.
  if (start < 0) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, bg.r, bg.g, bg.b, 255);
    SDL_RenderFillRect(r, &region);
    start = 0;
  }
  SDL_Rect current = region;
  for (size_t i = static_cast<size_t>(start); i < list.items.size(); ++i) {
    const DrawItem& it = list.items[i];
    SDL_Rect clip;
    if (!SDL_IntersectRect(&it.bounds, &region, &clip)) continue;
    // The intersection above was just a test for touching. The real clip is the region, narrowed
    // to the item's own clip where it has one.
    clip = region;
    if (it.clipped && !SDL_IntersectRect(&it.clip, &region, &clip)) continue;
    // The renderer's clip is changed only when it differs from the last one set, so runs of items
    // with the same clip share it.
    if (!Eq(clip, current)) {
      SDL_RenderSetClipRect(r, &clip);
      current = clip;
    }
    SDL_BlendMode blend = it.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    switch (it.op) {
    case DrawItem::Op::Fill:
      SDL_SetRenderDrawBlendMode(r, blend);
      SDL_SetRenderDrawColor(r, it.color.r, it.color.g, it.color.b, it.color.a);
      SDL_RenderFillRect(r, &it.dst);
      break;
    case DrawItem::Op::Copy:
      // Blend mode, tint and alpha stay with the texture between draws, so they are set for each
      // copy; otherwise an earlier item's values would carry over.
      SDL_SetTextureBlendMode(it.texture, blend);
      SDL_SetTextureColorMod(it.texture, it.color.r, it.color.g, it.color.b);
      SDL_SetTextureAlphaMod(it.texture, it.color.a);
      if (it.flip == SDL_FLIP_NONE) SDL_RenderCopy(r, it.texture, &it.src, &it.dst);
      else SDL_RenderCopyEx(r, it.texture, &it.src, &it.dst, 0, nullptr, static_cast<SDL_RendererFlip>(it.flip));
      break;
    case DrawItem::Op::CopyEx:
      // Draw answering true means that the copy is done; otherwise SDL turns it here, about the
      // centre of its destination.
      if (turned && turned->Draw(it, clip)) break;
      SDL_SetTextureBlendMode(it.texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureColorMod(it.texture, it.color.r, it.color.g, it.color.b);
      SDL_SetTextureAlphaMod(it.texture, it.color.a);
      SDL_RenderCopyExF(r, it.texture, &it.src, &it.fdst, it.angle, nullptr, static_cast<SDL_RendererFlip>(it.flip));
      break;
    case DrawItem::Op::Geometry:
      SDL_SetTextureBlendMode(it.texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureColorMod(it.texture, 255, 255, 255);
      SDL_SetTextureAlphaMod(it.texture, 255);
      // Without an index list, the vertices are taken in order, three to a triangle, and each
      // brings its own colour.
      SDL_RenderGeometry(r, it.texture, list.vertices.data() + it.firstVertex, static_cast<int>(it.vertexCount),
                         nullptr, 0);
      break;
    }
  }
  // Clipping is switched off so that later drawing is not confined to this region.
  SDL_RenderSetClipRect(r, nullptr);
}

} // namespace engine::sdl
