#include "engine/sdl/Renderer.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Widgets.h"
#include "engine/sdl/Fonts.h"
#include "engine/sdl/TextureCache.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine::sdl {

struct Renderer::Walk {
  Letterbox lb;
};

namespace {

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Pictures drawn under a scale animation are rasterised at the nearest quarter octave, so that a tween does not
// rasterise a new texture every frame; at rest (scale 1) they are exact.
float BucketScale(float s) {
  s = std::abs(s);
  if (s < 1e-4f) return 0;
  if (std::abs(s - 1) < 1e-3f) return 1;
  return std::exp2(std::round(std::log2(s) * 4) / 4);
}

bool AxisAligned(const Matrix2D& m) { return std::abs(m.b) < 1e-4f && std::abs(m.c) < 1e-4f; }

Color Grey(Color c) {
  float l = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  return {l, l, l, c.a};
}

SDL_Rect PixelBounds(const Matrix2D& m, Rect l) {
  Vector2 p[4] = {m.Apply({l.x, l.y}), m.Apply({l.x + l.w, l.y}), m.Apply({l.x, l.y + l.h}), m.Apply({l.x + l.w, l.y + l.h})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  int ix = static_cast<int>(std::lround(x0)), iy = static_cast<int>(std::lround(y0));
  return {ix, iy, static_cast<int>(std::lround(x1)) - ix, static_cast<int>(std::lround(y1)) - iy};
}

// The point where a ray from the centre of a w x h box at `angle` (radians, y down) leaves it.
Vector2 Boundary(Vector2 c, float hw, float hh, float angle) {
  float dx = std::cos(angle), dy = std::sin(angle);
  float tx = std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e9f;
  float ty = std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e9f;
  float t = std::min(tx, ty);
  return {c.x + dx * t, c.y + dy * t};
}

} // namespace

Renderer::Renderer(SDL_Renderer* r) : r_(r), cache_(std::make_unique<TextureCache>(r)) {
  ScreenCapture::SetBackend(this);
  SetGlyphProbe([](uint32_t cp) { return Fonts::Get().HasGlyph(cp); });
}

Renderer::~Renderer() {
  ScreenCapture::SetBackend(nullptr);
  SetGlyphProbe(nullptr);
  cache_.reset();
}

Vector2 Renderer::outputSize() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r_, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

bool Renderer::RenderIfDirty() {
  Engine& e = Engine::Get();
  if (!e.dirty() && outputSize() == lastSize_) return false;
  composing_ = !deferred_;
  Draw();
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

void Renderer::SetClip(const SDL_Rect* clip) {
  if (!clip) {
    if (!clipOn_) return;
    clipOn_ = false;
    if (composing_) SDL_RenderSetClipRect(r_, nullptr);
    return;
  }
  if (clipOn_ && clip_[0] == clip->x && clip_[1] == clip->y && clip_[2] == clip->w && clip_[3] == clip->h) return;
  clipOn_ = true;
  clip_[0] = clip->x;
  clip_[1] = clip->y;
  clip_[2] = clip->w;
  clip_[3] = clip->h;
  if (composing_) SDL_RenderSetClipRect(r_, clip);
}

void Renderer::Draw() {
  ++frames_;
  drawCount_ = 0;
  recorded_.clear();
  lastSize_ = outputSize();
  Walk w{ComputeLetterbox(lastSize_)};
  clipOn_ = true; // force the reset below
  SetClip(nullptr);
  if (composing_) {
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r_, Byte(kBackground.r), Byte(kBackground.g), Byte(kBackground.b), 255);
    SDL_RenderClear(r_);
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
  }
  Matrix2D base = Matrix2D::Translate(w.lb.offset) * Matrix2D::Scale({w.lb.scale, w.lb.scale});
  for (Canvas* canvas : CanvasesInDrawOrder()) {
    GameObject* root = canvas->gameObject();
    float alpha = 1;
    for (GameObject* p = root->parent(); p; p = p->parent())
      if (auto* g = p->GetComponent<CanvasGroup>(); g && g->enabled()) alpha *= g->alpha();
    NodeFrame f = RootFrame(*root);
    f.world = base * f.world;
    DrawNode(root, f, alpha, nullptr, w);
  }
  SetClip(nullptr);
  cache_->EndFrame();
}

void Renderer::DrawNode(GameObject* o, const NodeFrame& frame, float alpha, const SDL_Rect* clip, Walk& w) {
  NodeFrame f = frame;
  for (auto& c : o->components()) {
    if (!c->enabled()) continue;
    Component* comp = c.get();
    if (auto* lg = dynamic_cast<LayoutGroup*>(comp)) lg->Arrange();
    else if (auto* g = dynamic_cast<CanvasGroup*>(comp)) alpha *= g->alpha();
    else if (auto* b = dynamic_cast<Button*>(comp); b && (b->pressed() || b->hovered())) {
      const float k = b->pressed() ? b->pressedScale() : b->hoverScale();
      f.world = f.world * Matrix2D::Scale({k, k});
    }
  }
  if (alpha <= 0.002f) return;
  SDL_Rect maskClip;
  const SDL_Rect* childClip = clip;
  for (auto& c : o->components()) {
    if (!c->enabled()) continue;
    Component* comp = c.get();
    if (dynamic_cast<Mask*>(comp)) {
      maskClip = PixelBounds(f.world, f.Local(*o));
      if (clip && !SDL_IntersectRect(&maskClip, clip, &maskClip)) return;
      if (maskClip.w <= 0 || maskClip.h <= 0) return;
      childClip = &maskClip;
      continue;
    }
    if (auto* img = dynamic_cast<Image*>(comp)) {
      SetClip(clip);
      DrawImage(*img, f, *o, alpha, w);
    } else if (auto* txt = dynamic_cast<Text*>(comp)) {
      SetClip(clip);
      DrawText(*txt, f, *o, alpha, w);
    } else if (auto* raw = dynamic_cast<RawImage*>(comp)) {
      SetClip(clip);
      DrawRaw(*raw, f, *o, alpha, w);
    }
  }
  for (auto& ch : o->children()) {
    if (!ch->activeSelf() || IsLayerRoot(*ch)) continue;
    DrawNode(ch.get(), ChildFrame(f, *ch), alpha, childClip, w);
  }
}

void Renderer::CopyQuad(SDL_Texture* tex, int texW, int texH, Rect uv, Rect l, const Matrix2D& m, Color mod, Walk&) {
  SDL_Rect src{static_cast<int>(std::lround(uv.x * texW)), static_cast<int>(std::lround(uv.y * texH)), 0, 0};
  src.w = static_cast<int>(std::lround((uv.x + uv.w) * texW)) - src.x;
  src.h = static_cast<int>(std::lround((uv.y + uv.h) * texH)) - src.y;
  if (src.w <= 0 || src.h <= 0) return;
  if (composing_) {
    SDL_SetTextureColorMod(tex, Byte(mod.r), Byte(mod.g), Byte(mod.b));
    SDL_SetTextureAlphaMod(tex, Byte(mod.a));
  }
  ++drawCount_;
  if (AxisAligned(m)) {
    float x0 = m.a * l.x + m.tx, x1 = m.a * (l.x + l.w) + m.tx;
    float y0 = m.d * l.y + m.ty, y1 = m.d * (l.y + l.h) + m.ty;
    int flip = SDL_FLIP_NONE;
    if (x1 < x0) std::swap(x0, x1), flip |= SDL_FLIP_HORIZONTAL;
    if (y1 < y0) std::swap(y0, y1), flip |= SDL_FLIP_VERTICAL;
    SDL_Rect dst{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), 0, 0};
    // A picture drawn at its own size is a plain copy, not a scaled one.
    dst.w = std::abs((x1 - x0) - src.w) < 0.5f ? src.w : static_cast<int>(std::lround(x1)) - dst.x;
    dst.h = std::abs((y1 - y0) - src.h) < 0.5f ? src.h : static_cast<int>(std::lround(y1)) - dst.y;
    if (dst.w <= 0 || dst.h <= 0) return;
    if (!composing_) {
    } else if (flip == SDL_FLIP_NONE) SDL_RenderCopy(r_, tex, &src, &dst);
    else SDL_RenderCopyEx(r_, tex, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    if (recording_) recorded_.push_back({tex, src.x, src.y, src.w, src.h, dst.x, dst.y, dst.w, dst.h});
    return;
  }
  Vector2 c = m.Apply(l.center());
  Vector2 s = m.ScaleFactor();
  float det = m.a * m.d - m.b * m.c;
  SDL_FRect dst{c.x - l.w * s.x / 2, c.y - l.h * s.y / 2, l.w * s.x, l.h * s.y};
  if (composing_)
    SDL_RenderCopyExF(r_, tex, &src, &dst, m.RotationDegrees(), nullptr, det < 0 ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
  if (recording_)
    recorded_.push_back({tex, src.x, src.y, src.w, src.h, static_cast<int>(dst.x), static_cast<int>(dst.y),
                         static_cast<int>(dst.w), static_cast<int>(dst.h)});
}

void Renderer::DrawImage(const Image& img, const NodeFrame& f, const GameObject& o, float alpha, Walk& w) {
  Color c = img.color();
  c.a *= alpha;
  if (c.a <= 0.002f) return;
  Rect l = f.Local(o);
  if (l.w <= 0 || l.h <= 0) return;
  const Sprite* sp = img.sprite().get();
  if (sp && img.preserveAspect() && sp->width > 0 && sp->height > 0) {
    float k = std::min(l.w / sp->width, l.h / sp->height);
    Vector2 fit{sp->width * k, sp->height * k};
    l = {l.x + (l.w - fit.x) / 2, l.y + (l.h - fit.y) / 2, fit.x, fit.y};
  }
  Vector2 sc = f.world.ScaleFactor();
  float ppu = w.lb.scale; // pixels per canvas unit at rest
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
    t = cache_->SpriteTexture(*sp, rw, rh, img.grey());
    if (!t) return;
  } else {
    if (img.grey()) c = Grey(c);
    float radius = img.cornerRadius() * ppu * std::min(sb.x, sb.y);
    if (radius >= 0.5f) {
      t = cache_->RoundedRect(rw, rh, static_cast<int>(std::lround(radius)));
    } else if (AxisAligned(f.world) && img.type() == ImageType::Simple) {
      SDL_Rect r = PixelBounds(f.world, l);
      if (composing_) {
        SDL_SetRenderDrawColor(r_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
        SDL_RenderFillRect(r_, &r);
      }
      ++drawCount_;
      if (recording_) recorded_.push_back({nullptr, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a), r.x, r.y, r.w, r.h});
      return;
    } else {
      t = cache_->White();
    }
    if (!t) return;
  }

  Rect uv{0, 0, 1, 1};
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
      if (a < 1) {
        DrawRadial(t->tex, l, f.world, c, a, img.fillOrigin(), img.fillClockwise());
        return;
      }
      break;
    }
  }
  CopyQuad(t->tex, t->w, t->h, uv, l, f.world, c, w);
}

void Renderer::DrawRadial(SDL_Texture* tex, Rect l, const Matrix2D& m, Color c, float amount, int origin, bool cw) {
  constexpr float kPi = 3.14159265358979f;
  // Origins: 0 top, 1 right, 2 bottom, 3 left; angles grow clockwise on screen (y down).
  float start = (-0.5f + 0.5f * static_cast<float>(((origin % 4) + 4) % 4)) * kPi;
  float sweep = 2 * kPi * amount * (cw ? 1.0f : -1.0f);
  Vector2 center = l.center();
  float hw = l.w / 2, hh = l.h / 2;
  std::vector<float> angles{start};
  float corners[4] = {std::atan2(-hh, hw), std::atan2(hh, hw), std::atan2(hh, -hw), std::atan2(-hh, -hw)};
  for (int turn = -1; turn <= 2; ++turn)
    for (float k : corners) {
      float a = k + 2 * kPi * static_cast<float>(turn);
      float rel = (a - start) / sweep;
      if (rel > 0 && rel < 1) angles.push_back(a);
    }
  std::sort(angles.begin() + 1, angles.end(), [&](float x, float y) { return (x - start) / sweep < (y - start) / sweep; });
  angles.push_back(start + sweep);
  SDL_Color col{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
  auto vertex = [&](Vector2 p) {
    Vector2 q = m.Apply(p);
    return SDL_Vertex{{q.x, q.y}, col, {(p.x - l.x) / l.w, (p.y - l.y) / l.h}};
  };
  std::vector<SDL_Vertex> v;
  for (size_t i = 0; i + 1 < angles.size(); ++i) {
    v.push_back(vertex(center));
    v.push_back(vertex(Boundary(center, hw, hh, angles[i])));
    v.push_back(vertex(Boundary(center, hw, hh, angles[i + 1])));
  }
  ++drawCount_;
  if (!composing_) return;
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  SDL_RenderGeometry(r_, tex, v.data(), static_cast<int>(v.size()), nullptr, 0);
}

void Renderer::DrawRaw(const RawImage& img, const NodeFrame& f, const GameObject& o, float alpha, Walk& w) {
  Color c = img.color();
  c.a *= alpha;
  if (c.a <= 0.002f) return;
  const CachedTexture* t = cache_->RawTexture(img.texture());
  if (!t) return;
  CopyQuad(t->tex, t->w, t->h, {0, 0, 1, 1}, f.Local(o), f.world, c, w);
}

void Renderer::DrawText(const Text& txt, const NodeFrame& f, const GameObject& o, float alpha, Walk& w) {
  Color c = txt.color();
  c.a *= alpha;
  if (c.a <= 0.002f || txt.text().empty()) return;
  Rect l = f.Local(o);
  float sb = BucketScale(f.world.ScaleFactor().x / w.lb.scale);
  if (sb == 0) return;
  float k = w.lb.scale * sb; // raster pixels per local unit
  TextStyle st;
  st.text = txt.text();
  st.pixelSize = std::max(1, static_cast<int>(std::lround(txt.fontSize() * k)));
  st.bold = txt.bold();
  st.wrapWidth = txt.wrap() ? std::max(1, static_cast<int>(std::lround(l.w * k))) : 0;
  int anchor = static_cast<int>(txt.alignment());
  st.align = anchor % 3;
  st.lineSpacing = txt.lineSpacing();
  st.outline = txt.outlineWidth() > 0 ? std::max(1, static_cast<int>(std::lround(txt.outlineWidth() * k))) : 0;
  Color mod = c;
  if (st.outline > 0) {
    // Two colours cannot be one tint: both are baked into the picture and only the fade is applied.
    st.fill = {c.r, c.g, c.b, txt.color().a};
    st.outlineColor = txt.outlineColor();
    mod = {1, 1, 1, alpha};
  }
  const CachedTexture* t = cache_->TextTexture(st);
  if (!t) return;
  float tw = t->w / k, th = t->h / k;
  float x = l.x + (l.w - tw) * static_cast<float>(anchor % 3) / 2;
  float y = l.y + (l.h - th) * static_cast<float>(anchor / 3) / 2;
  CopyQuad(t->tex, t->w, t->h, {0, 0, 1, 1}, {x, y, tw, th}, f.world, mod, w);
}

} // namespace engine::sdl
