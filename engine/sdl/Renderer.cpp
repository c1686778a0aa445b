/*
 * Turns the scene into pixels in two stages. Draw walks each canvas depth-first and appends draw
 * items to walk_; Compose then compares that list with shown_, redraws the regions that differ and
 * swaps the two lists. The regions gather in unpresented_ until Present or TakeRegions empties it.
 * When composing_ is off, the walk counts draws without appending items, and ComposeIfStale has to
 * walk again to get the pixels. Textures come from cache_, whose frame ends only after
 * composition, because the items hold bare texture pointers.
 */
#include "engine/sdl/Renderer.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Widgets.h"
#include "engine/sdl/Fonts.h"
#include "engine/sdl/TextureCache.h"
#include "engine/sdl/TurnedCopy.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine::sdl {

// What one Draw carries down the tree. Only clip changes during the walk.
struct Renderer::Walk {
  Letterbox lb;
  SDL_Rect area; // the target's pixels
  // Null when no mask applies. Otherwise it points at a local of a DrawNode call further up the
  // stack, so DrawNode sets it again before each widget it draws.
  const SDL_Rect* clip = nullptr;
};

namespace {

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Pictures drawn under a scale animation are rasterised at the nearest quarter octave, so that a tween does not
// rasterise a new texture every frame; at rest (scale 1) they are exact.
float BucketScale(float s) {
  // A mirrored scale needs the same picture as its positive twin; the flip is applied when it is
  // drawn.
  s = std::abs(s);
  // Zero tells the callers to draw nothing, and it keeps log2 away from zero.
  if (s < 1e-4f) return 0;
  if (std::abs(s - 1) < 1e-3f) return 1;
  // For s = 1.3, log2 is 0.379, times 4 is 1.51, which rounds to 2; the result is 2^0.5 = 1.414.
  return std::exp2(std::round(std::log2(s) * 4) / 4);
}

// True for scaling, mirroring and a half turn, which CopyQuad expresses as two flips. A quarter
// turn is not included, since its b and c are not zero.
bool AxisAligned(const Matrix2D& m) { return std::abs(m.b) < 1e-4f && std::abs(m.c) < 1e-4f; }

// The weights add up to 1, so white stays white, and they match the integer weights of MakeGrey
// (77, 150, 29 of 256) closely.
Color Grey(Color c) {
  float l = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  return {l, l, l, c.a};
}

// All four corners are mapped because under a rotation any of them can be the outermost.
SDL_Rect PixelBounds(const Matrix2D& m, Rect l) {
  Vector2 p[4] = {m.Apply({l.x, l.y}), m.Apply({l.x + l.w, l.y}), m.Apply({l.x, l.y + l.h}), m.Apply({l.x + l.w, l.y + l.h})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  // Edges are rounded, not sizes, so rectangles that share an edge stay flush: 10.4 to 20.6
  // becomes 10 to 21, and a neighbour starting at 20.6 starts at 21.
  int ix = static_cast<int>(std::lround(x0)), iy = static_cast<int>(std::lround(y0));
  return {ix, iy, static_cast<int>(std::lround(x1)) - ix, static_cast<int>(std::lround(y1)) - iy};
}

// The point where a ray from the centre of a w x h box at `angle` (radians, y down) leaves it.
Vector2 Boundary(Vector2 c, float hw, float hh, float angle) {
  float dx = std::cos(angle), dy = std::sin(angle);
  // A ray almost parallel to a pair of sides would divide by nearly zero; the huge distance lets
  // the other pair decide.
  float tx = std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e9f;
  float ty = std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e9f;
  // The side reached first is the way out: with hw 50, hh 20 and angle 0, tx is 50 and ty is 1e9,
  // so the ray leaves at the middle of the right side.
  float t = std::min(tx, ty);
  return {c.x + dx * t, c.y + dy * t};
}

} // namespace

Renderer::Renderer(SDL_Renderer* r)
    : r_(r), cache_(std::make_unique<TextureCache>(r)), turned_(std::make_unique<TurnedCopies>(r)) {
  ScreenCapture::SetBackend(this);
  SetGlyphProbe([](uint32_t cp) { return Fonts::Get().HasGlyph(cp); });
  // The software renderer draws into a surface that keeps its pixels (a window's or our own); the others
  // must be given a whole frame on every present.
  SDL_RendererInfo info{};
  // If the query fails, keepsPixels_ stays true. A renderer without target textures also counts as
  // keeping its pixels, because no layer could be made for it.
  if (SDL_GetRendererInfo(r_, &info) == 0)
    keepsPixels_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || !(info.flags & SDL_RENDERER_TARGETTEXTURE);
}

// Leaves the global capture backend and glyph probe alone. keepsPixels_ keeps its default of true,
// so no layer is made and composition goes straight to the renderer's target.
Renderer::Renderer(SDL_Renderer* r, Letterbox fixed)
    : r_(r), fixed_(fixed), cache_(std::make_unique<TextureCache>(r)), turned_(std::make_unique<TurnedCopies>(r)) {}

Renderer::~Renderer() {
  // Only a renderer without a fixed placement installed these hooks. If an off-screen one cleared
  // them, its end would unhook the live renderer.
  if (!fixed_) {
    ScreenCapture::SetBackend(nullptr);
    SetGlyphProbe(nullptr);
  }
  if (layer_) SDL_DestroyTexture(layer_);
  // The textures belong to r_, so the SDL renderer must still exist when this destructor runs.
  cache_.reset();
}

Vector2 Renderer::outputSize() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r_, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

bool Renderer::RenderIfDirty() {
  Engine& e = Engine::Get();
  // The size is compared as well because a resize need not mark the engine dirty.
  if (!e.dirty() && outputSize() == lastSize_) return false;
  composing_ = !deferred_;
  Draw();
  // Restored so that a direct Draw, or the one in ComposeIfStale, composes its pixels.
  composing_ = true;
  stale_ = deferred_;
  e.ClearDirty();
  return true;
}

void Renderer::ComposeIfStale() {
  if (!stale_) return;
  stale_ = false;
  Draw();
}

void Renderer::Draw() {
  ++frames_;
  drawCount_ = 0;
  recorded_.clear();
  Vector2 size = outputSize();
  // The flag stays set until a Compose clears it, so a resize first seen by a deferred walk is not
  // lost.
  if (size != lastSize_) fullDamage_ = true;
  lastSize_ = size;
  Walk w{letterbox(), {0, 0, static_cast<int>(lastSize_.x), static_cast<int>(lastSize_.y)}};
  walk_.Clear();
  visited_.clear();
  // Scale applies first, then the offset: at scale 0.5 with offset 20, canvas x 100 lands on pixel
  // 70.
  Matrix2D base = Matrix2D::Translate(w.lb.offset) * Matrix2D::Scale({w.lb.scale, w.lb.scale});
  for (Canvas* canvas : CanvasesInDrawOrder()) {
    GameObject* root = canvas->gameObject();
    // DrawNode multiplies in only the groups it meets from the canvas root downwards, so the fade
    // of groups above a nested canvas is gathered here.
    float alpha = 1;
    for (GameObject* p = root->parent(); p; p = p->parent())
      if (auto* g = p->GetComponent<CanvasGroup>(); g && g->enabled()) alpha *= g->alpha();
    NodeFrame f = RootFrame(*root);
    f.world = base * f.world;
    // Every canvas starts without a clip, so a mask above a nested canvas does not cut it.
    DrawNode(root, f, alpha, nullptr, w);
  }
  if (composing_) Compose();
  // Must follow Compose: it may destroy textures that the items of this walk point to.
  cache_->EndFrame();
}

void Renderer::Compose() {
  int w = static_cast<int>(lastSize_.x), h = static_cast<int>(lastSize_.y);
  SDL_Rect area{0, 0, w, h};
  // What a picture covering the whole canvas hides is not drawn, and its objects learn that they are hidden.
  Letterbox lb = letterbox();
  Vector2 c0 = lb.ToTarget({0, 0}), c1 = lb.ToTarget({1080, 1920});
  // Start edges round up and end edges round down, so only pixels wholly inside the canvas count:
  // 0.4 to 540.6 becomes 1 to 540.
  SDL_Rect canvasPx{static_cast<int>(std::ceil(c0.x)), static_cast<int>(std::ceil(c0.y)), 0, 0};
  canvasPx.w = static_cast<int>(std::floor(c1.x)) - canvasPx.x;
  canvasPx.h = static_cast<int>(std::floor(c1.y)) - canvasPx.y;
  SDL_IntersectRect(&canvasPx, &area, &canvasPx);
  if (!fixed_) GameObject::NewScreenStamp();
  // An object is hidden when its whole subtree ends at or before item k: with k = 5, items 2 to 4
  // give end 5 and are hidden, while the owner of item 5 ends at 6 or later. The marking precedes
  // DropHidden because these indexes refer to the list as it was walked.
  if (int k = LastCovering(walk_, canvasPx); k > 0) {
    if (!fixed_)
      for (const Visited& v : visited_)
        if (v.end <= static_cast<size_t>(k)) v.object->MarkHiddenOnScreen();
    DropHidden(walk_, canvasPx);
  }
  // Taken from the list as DropHidden leaves it. A Fill has no source, so its colour goes into the
  // four source fields beside a null texture; Geometry items are not recorded.
  if (recording_)
    for (const DrawItem& it : walk_.items) {
      if (it.op == DrawItem::Op::Fill)
        recorded_.push_back({nullptr, it.color.r, it.color.g, it.color.b, it.color.a, it.dst.x, it.dst.y, it.dst.w,
                             it.dst.h});
      else if (it.op == DrawItem::Op::CopyEx)
        recorded_.push_back({it.texture, it.src.x, it.src.y, it.src.w, it.src.h, static_cast<int>(it.fdst.x),
                             static_cast<int>(it.fdst.y), static_cast<int>(it.fdst.w), static_cast<int>(it.fdst.h)});
      else if (it.op == DrawItem::Op::Copy)
        recorded_.push_back({it.texture, it.src.x, it.src.y, it.src.w, it.src.h, it.dst.x, it.dst.y, it.dst.w, it.dst.h});
    }

  if (!keepsPixels_ && (!layer_ || layerW_ != w || layerH_ != h)) {
    if (layer_) SDL_DestroyTexture(layer_);
    layer_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, std::max(1, w), std::max(1, h));
    layerW_ = w;
    layerH_ = h;
    // A new texture holds none of the pixels that shown_ describes, so comparing the lists would
    // leave parts unpainted.
    fullDamage_ = true;
    if (!layer_) Debug::LogError("the frame layer of {}x{} cannot be made: {}", w, h, SDL_GetError());
  }
  std::vector<SDL_Rect> regions = fullDamage_ ? std::vector<SDL_Rect>{area} : ChangedRegions(shown_, walk_, area);
  lastRegions_ = regions;
  if (!regions.empty()) {
    if (layer_) SDL_SetRenderTarget(r_, layer_);
    SDL_Color bg{Byte(kBackground.r), Byte(kBackground.g), Byte(kBackground.b), 255};
    for (const SDL_Rect& region : regions) ComposeRegion(r_, walk_, region, bg, turned_.get());
    turned_->EndFrame();
    if (layer_) SDL_SetRenderTarget(r_, nullptr);
    // Several frames may be composed before one Present, so regions are added to those still
    // waiting.
    unpresented_.insert(unpresented_.end(), regions.begin(), regions.end());
    if (unpresented_.size() > 24) MergeRegions(unpresented_, area); // composed many times without a present
  }
  fullDamage_ = false;
  // The new list now describes the pixels on the target. The old one becomes the storage that the
  // next Draw clears and fills.
  std::swap(shown_, walk_);
}

std::vector<SDL_Rect> Renderer::TakeRegions() {
  MergeRegions(unpresented_, {0, 0, static_cast<int>(lastSize_.x), static_cast<int>(lastSize_.y)});
  // The member is left empty, so each region is handed out once.
  return std::exchange(unpresented_, {});
}

void Renderer::Present() {
  std::vector<SDL_Rect> regions = TakeRegions();
  if (regions.empty()) return;
  if (layer_) {
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    // The layer must replace what is in the back buffer, whose contents are undefined after a
    // present; blending would mix the two.
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(r_, layer_, nullptr, nullptr);
    SDL_RenderPresent(r_);
    return;
  }
  // SDL may batch draw commands; they have to reach the surface before its rectangles are shown. A
  // renderer made on a plain surface has no window, and the flush is then all there is to do.
  SDL_RenderFlush(r_);
  if (SDL_Window* window = SDL_RenderGetWindow(r_))
    SDL_UpdateWindowSurfaceRects(window, regions.data(), static_cast<int>(regions.size()));
}

// Components are visited twice: layout, fade and button scale are settled first, then the pictures
// are drawn, so the order of components on an object does not affect these. The frame and alpha
// changed here also pass to the children.
void Renderer::DrawNode(GameObject* o, const NodeFrame& frame, float alpha, const SDL_Rect* clip, Walk& w) {
  NodeFrame f = frame;
  uint32_t kinds = o->kinds();
  if (kinds & (kKindLayoutGroup | kKindCanvasGroup | kKindButton))
    for (auto& c : o->components()) {
      if (!c->enabled()) continue;
      Component* comp = c.get();
      if (comp->Is(kKindLayoutGroup)) {
        // Runs before the children's frames are worked out below, so they pick up their new places
        // in the same frame.
        static_cast<LayoutGroup*>(comp)->Arrange();
      } else if (comp->Is(kKindCanvasGroup)) {
        alpha *= static_cast<CanvasGroup*>(comp)->alpha();
      } else if (comp->Is(kKindButton)) {
        auto* b = static_cast<Button*>(comp);
        if (b->pressed() || b->hovered()) {
          const float k = b->pressed() ? b->pressedScale() : b->hoverScale();
          f.world = f.world * Matrix2D::Scale({k, k});
        }
      }
    }
  // Near the point where Byte gives zero (0.002 * 255 = 0.51). The whole subtree is skipped,
  // including its layout groups.
  if (alpha <= 0.002f) return;
  size_t begin = walk_.items.size();
  SDL_Rect maskClip;
  const SDL_Rect* childClip = clip;
  if (kinds & (kKindMask | kKindImage | kKindText | kKindRawImage))
    for (auto& c : o->components()) {
      if (!c->enabled()) continue;
      Component* comp = c.get();
      if (comp->Is(kKindMask)) {
        // A clip is an upright rectangle, so a turned mask cuts to its bounding box.
        maskClip = PixelBounds(f.world, f.Local(*o));
        if (clip && !SDL_IntersectRect(&maskClip, clip, &maskClip)) return;
        if (maskClip.w <= 0 || maskClip.h <= 0) return;
        // The mask cuts the children only; the object's own pictures keep the clip that came from
        // above.
        childClip = &maskClip;
        continue;
      }
      w.clip = clip;
      if (comp->Is(kKindImage)) DrawImage(*static_cast<Image*>(comp), f, *o, alpha, w);
      else if (comp->Is(kKindText)) DrawText(*static_cast<Text*>(comp), f, *o, alpha, w);
      else if (comp->Is(kKindRawImage)) DrawRaw(*static_cast<RawImage*>(comp), f, *o, alpha, w);
    }
  for (auto& ch : o->children()) {
    if (!ch->activeSelf() || IsLayerRoot(*ch)) continue;
    DrawNode(ch.get(), ChildFrame(f, *ch), alpha, childClip, w);
  }
  // Recorded after the children, so begin to end spans the object's own items and those of its
  // subtree.
  if (composing_) visited_.push_back({o, begin, walk_.items.size()});
}

// The reference points into walk_.items and is valid only until the next Push.
DrawItem& Renderer::Push(DrawItem::Op op, Walk& w) {
  ++drawCount_;
  DrawItem& it = walk_.items.emplace_back();
  it.op = op;
  // Pixels off the target are never drawn: the target's edge clips as a mask would.
  it.clipped = true;
  it.clip = w.area;
  if (w.clip && !SDL_IntersectRect(w.clip, &w.area, &it.clip)) it.clip = {0, 0, 0, 0};
  return it;
}

namespace {
// The pixels an item may touch: its rectangle within its clip (and a pixel of margin for turned copies).
void Bound(DrawItem& it, SDL_Rect r) {
  // Relies on the clip that Push has set. An item wholly outside it stays in the list with empty
  // bounds.
  if (it.clipped && !SDL_IntersectRect(&r, &it.clip, &r)) r = {0, 0, 0, 0};
  it.bounds = r;
}
} // namespace

void Renderer::CopyQuad(const CachedTexture& t, Rect uv, Rect l, const Matrix2D& m, Color mod, Walk& w) {
  const float texW = static_cast<float>(t.w), texH = static_cast<float>(t.h);
  SDL_Rect src{static_cast<int>(std::lround(uv.x * texW)), static_cast<int>(std::lround(uv.y * texH)), 0, 0};
  // Rounding the end edge instead of the width makes neighbouring parts meet: halves of a 101
  // pixel texture are 0 to 51 and 51 to 101.
  src.w = static_cast<int>(std::lround((uv.x + uv.w) * texW)) - src.x;
  src.h = static_cast<int>(std::lround((uv.y + uv.h) * texH)) - src.y;
  if (src.w <= 0 || src.h <= 0) return;
  SDL_Color col{Byte(mod.r), Byte(mod.g), Byte(mod.b), Byte(mod.a)};
  if (AxisAligned(m)) {
    float x0 = m.a * l.x + m.tx, x1 = m.a * (l.x + l.w) + m.tx;
    float y0 = m.d * l.y + m.ty, y1 = m.d * (l.y + l.h) + m.ty;
    int flip = SDL_FLIP_NONE;
    // A negative scale puts the edges in reverse order; they are swapped and the mirroring is kept
    // as a flip.
    if (x1 < x0) std::swap(x0, x1), flip |= SDL_FLIP_HORIZONTAL;
    if (y1 < y0) std::swap(y0, y1), flip |= SDL_FLIP_VERTICAL;
    SDL_Rect dst{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), 0, 0};
    // A picture drawn at its own size is a plain copy, not a scaled one.
    dst.w = std::abs((x1 - x0) - static_cast<float>(src.w)) < 0.5f ? src.w : static_cast<int>(std::lround(x1)) - dst.x;
    // With edges at 10.3 and 110.6 over a 100 pixel source, rounding would give 101 pixels and
    // force resampling; the 100.3 is within half a pixel, so 100 is used.
    dst.h = std::abs((y1 - y0) - static_cast<float>(src.h)) < 0.5f ? src.h : static_cast<int>(std::lround(y1)) - dst.y;
    if (dst.w <= 0 || dst.h <= 0) return;
    if (!composing_) {
      ++drawCount_;
      return;
    }
    DrawItem& it = Push(DrawItem::Op::Copy, w);
    it.texture = t.tex;
    it.textureId = t.id;
    it.color = col;
    it.flip = flip;
    it.src = src;
    it.dst = dst;
    // Both the texture and the tint must be solid before the item may count as hiding what lies
    // under it.
    it.opaque = t.opaque && col.a == 255;
    Bound(it, dst);
    return;
  }
  if (!composing_) {
    ++drawCount_;
    return;
  }
  Vector2 c = m.Apply(l.center());
  Vector2 s = m.ScaleFactor();
  float det = m.a * m.d - m.b * m.c;
  DrawItem& it = Push(DrawItem::Op::CopyEx, w);
  it.texture = t.tex;
  it.textureId = t.id;
  it.color = col;
  it.src = src;
  // SDL turns the rectangle about its centre, so it is given unturned: a 100 x 40 quad at scale
  // 0.5 centred on (200, 300) becomes {175, 290, 50, 20}.
  it.fdst = {c.x - l.w * s.x / 2, c.y - l.h * s.y / 2, l.w * s.x, l.h * s.y};
  it.angle = m.RotationDegrees();
  // A negative determinant means the matrix mirrors, which no angle can express, so the flip
  // carries it.
  it.flip = det < 0 ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
  SDL_Rect b = PixelBounds(m, l);
  Bound(it, {b.x - 2, b.y - 2, b.w + 4, b.h + 4});
}

void Renderer::DrawImage(const Image& img, const NodeFrame& f, const GameObject& o, float alpha, Walk& w) {
  Color c = img.color();
  c.a *= alpha;
  if (c.a <= 0.002f) return;
  Rect l = f.Local(o);
  if (l.w <= 0 || l.h <= 0) return;
  const Sprite* sp = img.sprite().get();
  if (sp && img.preserveAspect() && sp->width > 0 && sp->height > 0) {
    const float spW = static_cast<float>(sp->width), spH = static_cast<float>(sp->height);
    // The smaller ratio makes the whole sprite fit, centred: a 50 x 50 sprite in a 200 x 100 box
    // gets k = 2, so it is 100 x 100 and starts 50 units in.
    float k = std::min(l.w / spW, l.h / spH);
    Vector2 fit{spW * k, spH * k};
    l = {l.x + (l.w - fit.x) / 2, l.y + (l.h - fit.y) / 2, fit.x, fit.y};
  }
  Vector2 sc = f.world.ScaleFactor();
  float ppu = w.lb.scale; // pixels per canvas unit at rest
  // Dividing out the letterbox scale leaves the object's own scale, which is 1 at rest. With ppu
  // 0.5 and own scale 1.3, a 100 unit width is rasterised at 100 * 0.5 * 1.414 = 71 pixels and
  // drawn at 65.
  Vector2 sb{BucketScale(sc.x / ppu), BucketScale(sc.y / ppu)};
  if (sb.x == 0 || sb.y == 0) return;
  int rw = static_cast<int>(std::lround(l.w * ppu * sb.x)), rh = static_cast<int>(std::lround(l.h * ppu * sb.y));
  if (rw <= 0 || rh <= 0) return;

  const CachedTexture* t = nullptr;
  if (sp) {
    // A picture's size is known without its pixels, so a frame that is not composed need not rasterise it.
    if (!composing_) {
      ++drawCount_;
      return;
    }
    // Off screen, most of the scene lies outside the small target: its pictures are not rasterised for it.
    if (fixed_) {
      SDL_Rect b = PixelBounds(f.world, l), on;
      b = {b.x - 2, b.y - 2, b.w + 4, b.h + 4};
      if (!SDL_IntersectRect(&b, w.clip ? w.clip : &w.area, &on)) return;
    }
    t = cache_->SpriteTexture(*sp, rw, rh, img.grey());
    if (!t) return;
  } else {
    // Shape textures are white, so greying the tint is enough; a sprite has colours of its own and
    // is greyed in the cache.
    if (img.grey()) c = Grey(c);
    float radius = img.cornerRadius() * ppu * std::min(sb.x, sb.y);
    if (radius >= 0.5f) {
      t = cache_->RoundedRect(rw, rh, static_cast<int>(std::lround(radius)));
    } else if (AxisAligned(f.world) && img.type() == ImageType::Simple) {
      SDL_Rect r = PixelBounds(f.world, l);
      if (!composing_) {
        ++drawCount_;
        return;
      }
      DrawItem& it = Push(DrawItem::Op::Fill, w);
      it.color = {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
      it.opaque = it.color.a == 255;
      it.dst = r;
      Bound(it, r);
      return;
    } else {
      // Turned or partly filled rectangles cannot be a plain Fill, so they stretch a small white
      // texture.
      t = cache_->White();
    }
    if (!t) return;
  }

  Rect uv{0, 0, 1, 1};
  // The texture part and the rectangle are cut alike, so the picture is revealed rather than
  // squeezed. With a = 0.25 and horizontal origin 1, a 200 unit width shows its last quarter in
  // the 50 units at the right.
  if (img.type() == ImageType::Filled) {
    float a = img.fillAmount();
    if (a <= 0) return;
    switch (img.fillMethod()) {
    case FillMethod::Horizontal:
      if (img.fillOrigin() == 1) {
        uv = {1 - a, 0, a, 1};
        l = {l.x + l.w * (1 - a), l.y, l.w * a, l.h};
      } else {
        uv = {0, 0, a, 1};
        l.w *= a;
      }
      break;
    case FillMethod::Vertical:
      if (img.fillOrigin() == 1) {
        uv = {0, 0, 1, a};
        l.h *= a;
      } else {
        uv = {0, 1 - a, 1, a};
        l = {l.x, l.y + l.h * (1 - a), l.w, l.h * a};
      }
      break;
    case FillMethod::Radial360:
      // A full circle needs no wedges and falls through to the ordinary copy.
      if (a < 1) {
        DrawRadial(*t, l, f.world, c, a, img.fillOrigin(), img.fillClockwise(), w);
        return;
      }
      break;
    }
  }
  CopyQuad(*t, uv, l, f.world, c, w);
}

void Renderer::DrawRadial(const CachedTexture& t, Rect l, const Matrix2D& m, Color c, float amount, int origin, bool cw,
                          Walk& w) {
  constexpr float kPi = 3.14159265358979f;
  // Origins: 0 top, 1 right, 2 bottom, 3 left; angles grow clockwise on screen (y down).
  float start = (-0.5f + 0.5f * static_cast<float>(((origin % 4) + 4) % 4)) * kPi;
  // The sign holds the direction, so (angle - start) / sweep runs from 0 to 1 either way. The
  // caller has already returned for amounts of zero or less, so sweep is not zero here.
  float sweep = 2 * kPi * amount * (cw ? 1.0f : -1.0f);
  Vector2 center = l.center();
  float hw = l.w / 2, hh = l.h / 2;
  std::vector<float> angles{start};
  float corners[4] = {std::atan2(-hh, hw), std::atan2(hh, hw), std::atan2(hh, -hw), std::atan2(-hh, -hw)};
  // atan2 stays within one turn, but the sweep can run from -2.5 pi to 3 pi, so each corner is
  // also tried whole turns away. Corners inside the sweep become extra points; without them a
  // triangle would cut straight across the corner of the box.
  for (int turn = -1; turn <= 2; ++turn)
    for (float k : corners) {
      float a = k + 2 * kPi * static_cast<float>(turn);
      float rel = (a - start) / sweep;
      if (rel > 0 && rel < 1) angles.push_back(a);
    }
  // The start stays first and the rest are ordered by progress, which also suits an anticlockwise
  // sweep.
  std::sort(angles.begin() + 1, angles.end(), [&](float x, float y) { return (x - start) / sweep < (y - start) / sweep; });
  angles.push_back(start + sweep);
  SDL_Color col{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
  auto vertex = [&](Vector2 p) {
    Vector2 q = m.Apply(p);
    return SDL_Vertex{{q.x, q.y}, col, {(p.x - l.x) / l.w, (p.y - l.y) / l.h}};
  };
  if (!composing_) {
    ++drawCount_;
    return;
  }
  DrawItem& it = Push(DrawItem::Op::Geometry, w);
  it.texture = t.tex;
  it.textureId = t.id;
  it.firstVertex = static_cast<uint32_t>(walk_.vertices.size());
  // One triangle per pair of neighbouring angles, all meeting at the centre. A clockwise quarter
  // from the top has the angles top, top right corner and right: two triangles, six vertices.
  for (size_t i = 0; i + 1 < angles.size(); ++i) {
    walk_.vertices.push_back(vertex(center));
    walk_.vertices.push_back(vertex(Boundary(center, hw, hh, angles[i])));
    walk_.vertices.push_back(vertex(Boundary(center, hw, hh, angles[i + 1])));
  }
  it.vertexCount = static_cast<uint32_t>(walk_.vertices.size()) - it.firstVertex;
  SDL_Rect b = PixelBounds(m, l);
  Bound(it, {b.x - 1, b.y - 1, b.w + 2, b.h + 2});
}

void Renderer::DrawRaw(const RawImage& img, const NodeFrame& f, const GameObject& o, float alpha, Walk& w) {
  Color c = img.color();
  c.a *= alpha;
  if (c.a <= 0.002f) return;
  const CachedTexture* t = cache_->RawTexture(img.texture());
  if (!t) return;
  CopyQuad(*t, {0, 0, 1, 1}, f.Local(o), f.world, c, w);
}

void Renderer::DrawText(const Text& txt, const NodeFrame& f, const GameObject& o, float alpha, Walk& w) {
  Color c = txt.color();
  c.a *= alpha;
  if (c.a <= 0.002f || txt.text().empty()) return;
  Rect l = f.Local(o);
  float scale = f.world.ScaleFactor().x / w.lb.scale;
  float sb = BucketScale(scale);
  if (sb == 0) return;
  // While its scale changes the text is drawn from its picture at the resting size, scaled; once the scale has
  // held for a frame it gets a picture of its own at that size again.
  Text::DrawnScale& ds = txt.drawnScale;
  if (ds.scale != scale) {
    // A negative stored scale marks a text not drawn before; its first draw is not a change, so
    // since is left alone.
    if (ds.scale >= 0) ds.since = Time::frameCount;
    ds.scale = scale;
  }
  // After a change in frame 100, frames 100 and 101 use the resting size, and the text may get its
  // own size from frame 102.
  if (sb != 1 && Time::frameCount - ds.since < 2) sb = 1;
  float k = w.lb.scale * sb; // raster pixels per local unit
  TextStyle st;
  st.text = txt.text();
  st.pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(txt.fontSize()) * k)));
  st.bold = txt.bold();
  st.wrapWidth = txt.wrap() ? std::max(1, static_cast<int>(std::lround(l.w * k))) : 0;
  int anchor = static_cast<int>(txt.alignment());
  // The anchor counts through a 3 x 3 grid by rows: 5 is column 2 (right), row 1 (middle).
  st.align = anchor % 3;
  st.lineSpacing = txt.lineSpacing();
  st.outline = txt.outlineWidth() > 0 ? std::max(1, static_cast<int>(std::lround(txt.outlineWidth() * k))) : 0;
  Color mod = c;
  if (st.outline > 0) {
    // Two colours cannot be one tint: both are baked into the picture and only the fade is applied.
    st.fill = {c.r, c.g, c.b, txt.color().a};
    st.outlineColor = txt.outlineColor();
    // The fade stays out of the style, which is the cache key, so a fading text keeps one picture
    // instead of making one per step.
    mod = {1, 1, 1, alpha};
  }
  const CachedTexture* t = cache_->TextTexture(st);
  if (!t) return;
  // Back from raster pixels to local units, so that at rest the world matrix restores the
  // picture's exact pixel size and CopyQuad can copy it unscaled.
  float tw = static_cast<float>(t->w) / k, th = static_cast<float>(t->h) / k;
  float x = l.x + (l.w - tw) * static_cast<float>(anchor % 3) / 2;
  const int row = anchor / 3;
  float y = l.y + (l.h - th) * static_cast<float>(row) / 2;
  CopyQuad(*t, {0, 0, 1, 1}, {x, y, tw, th}, f.world, mod, w);
}

} // namespace engine::sdl
