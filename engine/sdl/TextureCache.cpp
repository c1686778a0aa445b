#include "engine/sdl/TextureCache.h"

#include "engine/Log.h"
#include "engine/sdl/Fonts.h"
#include "engine/sdl/GlyphRuns.h"
#include "engine/sdl/RasterCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fstream>
#include <sstream>
#include <vector>

namespace engine::sdl {

namespace {
SDL_Surface* ToArgb(SDL_Surface* s) {
  if (!s) return nullptr;
  if (s->format->format == SDL_PIXELFORMAT_ARGB8888) return s;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  return c;
}

bool OpaqueIn(const SDL_Surface* s, int w, int h) {
  for (int y = 0; y < h; ++y) {
    auto* p = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x)
      if ((p[x] >> 24) != 0xFF) return false;
  }
  return true;
}

SDL_Surface* RasteriseSvg(const std::string& bytes, int w, int h) {
  auto load = [&](int lw, int lh) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* s = ToArgb(IMG_LoadSizedSVG_RW(rw, lw, lh));
    SDL_RWclose(rw);
    return s;
  };
  SDL_Surface* s = load(w, h);
  if (!s || s->w != w || s->h != h || w < 2 || h < 2) return s;
  // A picture fitted to a size of a slightly different shape leaves its last row or column partly covered: a
  // full-bleed picture would then hide nothing below it. It is drawn a fraction of a pixel larger instead.
  const bool rowShort = OpaqueIn(s, w, h - 1), colShort = !rowShort && OpaqueIn(s, w - 1, h);
  if ((!rowShort && !colShort) || OpaqueIn(s, w, h)) return s;
  for (int more = 1; more <= 3; ++more) {
    SDL_Surface* big = load(w + more, h + more);
    const bool covers = big && OpaqueIn(big, w, h);
    if (covers) {
      SDL_Rect part{0, 0, w, h};
      SDL_SetSurfaceBlendMode(big, SDL_BLENDMODE_NONE);
      if (SDL_BlitSurface(big, &part, s, nullptr) != 0) Debug::LogError("full-bleed picture: {}", SDL_GetError());
    }
    SDL_FreeSurface(big);
    if (covers) break;
  }
  return s;
}
} // namespace

// Expects 32-bit ARGB pixels and leaves alpha alone. The weights add up to 256, so the shift by 8
// divides them out and 128 rounds: pure red 255 gives (19635 + 128) >> 8 = 77, and white stays
// 255.
void MakeGrey(SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y) {
    auto* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      uint32_t v = p[x];
      uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      uint32_t l = (r * 77 + g * 150 + b * 29 + 128) >> 8;
      p[x] = (v & 0xFF000000u) | (l << 16) | (l << 8) | l;
    }
  }
}

TextureCache::TextureCache(SDL_Renderer* r) : r_(r) {
  SDL_RendererInfo info{};
  // A failed query counts as not software, which sends MakeTexture down the general path.
  software_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
#ifdef __GLIBC__
  // Large pictures get pages of their own, given back as soon as they go (glibc would otherwise raise this
  // threshold after the first large free and keep later pictures in a heap that does not shrink).
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}
// Must run while the renderer still exists, because SDL frees a renderer's textures together with
// it.
TextureCache::~TextureCache() { Clear(); }

// The maps hold plain SDL pointers, so each texture is destroyed before its entry goes. File bytes
// stay loaded, and the serial counter runs on so that ids are not reused afterwards.
void TextureCache::Clear() {
  for (auto& [k, e] : entries_)
    if (e.t.tex) SDL_DestroyTexture(e.t.tex);
  entries_.clear();
  for (auto& [k, raw] : raws_)
    if (raw.t.tex) SDL_DestroyTexture(raw.t.tex);
  raws_.clear();
  bytes_ = 0;
}

namespace {
void Mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
size_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
} // namespace

size_t TextureCache::KeyHash::operator()(const Key& k) const {
  size_t h = std::hash<std::string>{}(k.name);
  Mix(h, k.kind);
  Mix(h, static_cast<size_t>(k.a) * 31 + static_cast<size_t>(k.b));
  Mix(h, static_cast<size_t>(k.c) * 31 + static_cast<size_t>(k.d));
  // Only text keys carry a style worth hashing; the string itself was already hashed as the name.
  if (k.kind == Key::Text) {
    const TextStyle& t = k.text;
    Mix(h, static_cast<size_t>(t.pixelSize) * 131 + static_cast<size_t>(t.wrapWidth) * 7 + static_cast<size_t>(t.align));
    Mix(h, static_cast<size_t>(t.outline) * 2 + (t.bold ? 1 : 0));
    Mix(h, Bits(t.lineSpacing) ^ (Bits(t.fill.r) << 1) ^ (Bits(t.fill.g) << 2) ^ (Bits(t.fill.b) << 3) ^ Bits(t.fill.a));
    Mix(h, Bits(t.outlineColor.r) ^ (Bits(t.outlineColor.g) << 1) ^ (Bits(t.outlineColor.b) << 2) ^ Bits(t.outlineColor.a));
  }
  return h;
}

// Null means the key was never tried; an entry without a texture means it was tried and failed.
// Callers need both answers, or a broken picture would be rasterised again on every draw. A hit
// also renews the entry's frame stamp, which protects it from eviction.
const CachedTexture* TextureCache::Find(const Key& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  it->second.lastFrame = frame_;
  return &it->second.t;
}

namespace {
// Stops at the first pixel whose alpha is below 255. Surfaces in other formats are reported as not
// opaque, which costs only a missed shortcut.
bool Opaque(SDL_Surface* s) {
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
  for (int y = 0; y < s->h; ++y) {
    auto* p = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x)
      if ((p[x] >> 24) != 0xFF) return false;
  }
  return true;
}
} // namespace

// Takes ownership of the surface and frees it. A null surface still makes an entry, which is how
// failures are remembered. Each texture gets a fresh id, so a picture made again under the same
// key can be told from its predecessor.
const CachedTexture* TextureCache::Store(const Key& key, SDL_Surface* s, bool linear) {
  ++rasters_;
  Entry e;
  e.lastFrame = frame_;
  if (s) {
    e.t.tex = MakeTexture(s);
    if (e.t.tex) {
      e.t.id = ++serial_;
      e.t.opaque = Opaque(s);
      e.t.w = s->w;
      e.t.h = s->h;
      e.bytes = RgbaBytes(s->w, s->h);
      SDL_SetTextureBlendMode(e.t.tex, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(e.t.tex, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    } else {
      Debug::LogError("texture of {}x{} cannot be made: {}", s->w, s->h, SDL_GetError());
    }
    SDL_FreeSurface(s);
  }
  bytes_ += e.bytes;
  auto [it, ok] = entries_.insert_or_assign(key, e);
  return &it->second.t;
}

SDL_Texture* TextureCache::MakeTexture(SDL_Surface* s) {
  if (!software_ || s->format->format != SDL_PIXELFORMAT_ARGB8888) return SDL_CreateTextureFromSurface(r_, s);
  // The software renderer's streaming textures can be read back in place, for turned copies.
  SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s->w, s->h);
  // A texture whose upload failed has undefined pixels, so it is dropped and Store sees null.
  if (t && SDL_UpdateTexture(t, nullptr, s->pixels, s->pitch) != 0) {
    SDL_DestroyTexture(t);
    return nullptr;
  }
  return t;
}

const TextureCache::Source* TextureCache::FileBytes(const std::string& file) {
  if (auto it = files_.find(file); it != files_.end()) return &it->second;
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream ss;
  ss << in.rdbuf();
  Source src{ss.str()};
  // Tagged with the way pictures are fitted, so that pictures kept by an earlier fitting are made again.
  src.key = RasterCache::ContentKey(src.bytes) ^ 0x66756c6c626c6564u;
  return &files_.emplace(file, std::move(src)).first->second;
}

const CachedTexture* TextureCache::SpriteTexture(const Sprite& sp, int w, int h, bool grey) {
  w = std::clamp(w, 1, 8192);
  h = std::clamp(h, 1, 8192);
  Key key = sp.svg ? Key{Key::Svg, sp.file, w, h, grey ? 1 : 0} : Key{Key::Png, sp.file, grey ? 1 : 0};
  if (auto* t = Find(key)) return t->tex ? t : nullptr;
  SDL_Surface* s = nullptr;
  if (sp.svg) {
    if (const Source* src = FileBytes(sp.file)) {
      s = RasterCache::Get().Load(src->key, w, h);
      if (!s) {
        s = RasteriseSvg(src->bytes, w, h);
        if (s) RasterCache::Get().Save(src->key, w, h, s);
      }
    }
  } else {
    s = IMG_Load(sp.file.c_str());
  }
  s = ToArgb(s);
  if (!s) {
    // One line per file: the failure is cached under the key, and other sizes of a broken file stay quiet.
    Key failKey{Key::Failed, sp.file};
    if (!entries_.count(failKey)) {
      Debug::LogError("sprite {} ({}) does not decode: {}", sp.name, sp.file, IMG_GetError());
      entries_[failKey] = Entry{};
    }
    Store(key, nullptr, true);
    return nullptr;
  }
  if (grey) MakeGrey(s);
  const CachedTexture* t = Store(key, s, true);
  return t->tex ? t : nullptr;
}

const CachedTexture* TextureCache::TextTexture(const TextStyle& st) {
  // The text itself is the key's name, so a lookup copies it only when it does not fit in place.
  Key key{Key::Text, st.text};
  key.text = st;
  key.text.text.clear();
  if (auto* t = Find(key)) return t->tex ? t : nullptr;
  // Text pictures are kept on disk like the art: a start then draws its texts without the font engine.
  // Counters are left out: they change with play and are put together from cached characters anyway.
  uint64_t disk = 0;
  // A disk key of zero means the picture bypasses the disk: empty text, counters, no cache
  // directory, or no face key.
  if (!st.text.empty() && !GlyphRuns::IsCounter(st.text) && !RasterCache::Get().directory().empty()) {
    if (uint64_t faces = Fonts::Get().FaceKey()) {
      // The numeric fields end at the bar and the text comes last, so nothing in the text can be
      // mistaken for a style field.
      const std::string id = fmt::format("text {} {} {} {} {} {} {} {} {} {} {} {} {} {} {}|{}", faces, st.pixelSize,
                                         st.bold, st.wrapWidth, st.align, st.lineSpacing, st.outline, st.fill.r,
                                         st.fill.g, st.fill.b, st.fill.a, st.outlineColor.r, st.outlineColor.g,
                                         st.outlineColor.b, st.outlineColor.a, st.text);
      disk = RasterCache::ContentKey(id);
    }
  }
  // The picture's real size is unknown before rendering, so the font size and 0 stand in its
  // place; Save below must pass the same pair.
  SDL_Surface* s = disk ? RasterCache::Get().Load(disk, st.pixelSize, 0) : nullptr;
  if (!s) {
    s = Fonts::Get().Render(st);
    if (s && disk) RasterCache::Get().Save(disk, st.pixelSize, 0, s);
  }
  const CachedTexture* t = Store(key, s, true);
  return t->tex ? t : nullptr;
}

const CachedTexture* TextureCache::RoundedRect(int w, int h, int radius) {
  w = std::clamp(w, 1, 8192);
  h = std::clamp(h, 1, 8192);
  // Two corners must fit on the shorter side: 40x20 with radius 30 is drawn with radius 10.
  // Clamping before the key is built lets all such requests share one entry.
  radius = std::clamp(radius, 0, std::min(w, h) / 2);
  Key key{Key::Rounded, {}, w, h, radius};
  if (auto* t = Find(key)) return t->tex ? t : nullptr;
  static const uint64_t kRoundedKey = RasterCache::ContentKey("rounded rectangle, one pixel of antialiasing");
  const uint64_t disk = kRoundedKey ^ (static_cast<uint64_t>(radius) * 0x9e3779b97f4a7c15u);
  SDL_Surface* s = RasterCache::Get().Load(disk, w, h);
  if (!s && (s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888))) {
    const float r = static_cast<float>(radius), fw = static_cast<float>(w), fh = static_cast<float>(h);
    for (int y = 0; y < h; ++y) {
      auto* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
      for (int x = 0; x < w; ++x) {
        // Signed distance from the pixel centre to the rounded outline; one pixel of antialiasing.
        float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        // qx and qy tell how far the pixel centre reaches into a corner band, and are 0 between
        // the bands. With radius 8, pixel (2, 2) has 5.5 in both, so d = 7.78 - 8 = -0.22 and
        // alpha is 0.72, stored as 184; pixel (0, 0) has 7.5 in both, so d = 2.6 and alpha is 0.
        float qx = std::max(std::max(r - px, px - (fw - r)), 0.0f);
        float qy = std::max(std::max(r - py, py - (fh - r)), 0.0f);
        float d = (qx > 0 && qy > 0) ? std::sqrt(qx * qx + qy * qy) - r : std::max(qx, qy) - r;
        // Without corners d would come out as 0 everywhere, making the whole rectangle half
        // transparent.
        if (r == 0) d = -1;
        float a = std::clamp(0.5f - d, 0.0f, 1.0f);
        p[x] = (static_cast<uint32_t>(std::lround(a * 255)) << 24) | 0xFFFFFFu;
      }
    }
    RasterCache::Get().Save(disk, w, h, s);
  }
  const CachedTexture* t = Store(key, s, true);
  return t->tex ? t : nullptr;
}

const CachedTexture* TextureCache::White() {
  const Key key{Key::Solid};
  if (auto* t = Find(key)) return t;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
  if (s) SDL_FillRect(s, nullptr, 0xFFFFFFFFu);
  return Store(key, s, false);
}

// Entries are found by the address of the source but hold it only weakly, so the cache does not
// keep a picture alive. Pixels are uploaded again only when the version differs from the one last
// uploaded. These textures are not counted in the byte total.
const CachedTexture* TextureCache::RawTexture(const std::shared_ptr<Texture>& src) {
  if (!src || src->width <= 0 || src->height <= 0 || src->rgba.size() < RgbaBytes(src->width, src->height))
    return nullptr;
  Raw& raw = raws_[src.get()];
  if (raw.source.lock() != src) { // a new picture, possibly at the address of a dead one
    if (raw.t.tex) SDL_DestroyTexture(raw.t.tex);
    // One less than the current version can never match it, which forces the upload below.
    raw = Raw{src, src->version - 1, {}};
  }
  if (!raw.t.tex || raw.t.w != src->width || raw.t.h != src->height) {
    if (raw.t.tex) SDL_DestroyTexture(raw.t.tex);
    raw.t.tex = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, src->width, src->height);
    if (!raw.t.tex) return nullptr;
    SDL_SetTextureBlendMode(raw.t.tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(raw.t.tex, SDL_ScaleModeLinear);
    raw.t.w = src->width;
    raw.t.h = src->height;
    raw.version = src->version - 1;
  }
  if (raw.version != src->version) {
    SDL_UpdateTexture(raw.t.tex, nullptr, src->rgba.data(), src->width * 4);
    raw.t.id = ++serial_;
    raw.version = src->version;
    ++rasters_;
  }
  return &raw.t;
}

void TextureCache::EndFrame() {
  ++frame_;
  for (auto it = raws_.begin(); it != raws_.end();) {
    if (it->second.source.expired()) {
      if (it->second.t.tex) SDL_DestroyTexture(it->second.t.tex);
      it = raws_.erase(it);
    } else {
      ++it;
    }
  }
  // Pictures of screens closed a while ago go, so that a long session keeps to what is on screen.
  if (bytes_ > kRestingBytes && frame_ % 60 == 0) {
    size_t before = bytes_;
    for (auto it = entries_.begin(); it != entries_.end();) {
      // Entries without a texture are skipped here and below, so remembered failures last until
      // Clear.
      if (it->second.t.tex && it->second.lastFrame + kRestingFrames < frame_) {
        bytes_ -= it->second.bytes;
        SDL_DestroyTexture(it->second.t.tex);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
#ifdef __GLIBC__
    // Pictures are many middle-sized blocks: without this the freed ones stay with the process.
    if (before - bytes_ >= (1u << 20)) malloc_trim(0);
#endif
  }
  if (bytes_ <= budget_) return;
  // Least recently used first, down to three quarters of the budget; what this frame drew stays.
  std::vector<std::pair<uint64_t, decltype(entries_)::iterator>> old;
  // The frame number has already advanced: with frame_ at 101, a picture drawn in frame 100 stays
  // and one last drawn in 99 may go.
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->second.t.tex && it->second.lastFrame + 1 < frame_) old.emplace_back(it->second.lastFrame, it);
  std::sort(old.begin(), old.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [f, it] : old) {
    // Stopping well under the budget leaves room for new pictures, so the scan and sort do not
    // recur every frame.
    if (bytes_ <= budget_ * 3 / 4) break;
    bytes_ -= it->second.bytes;
    SDL_DestroyTexture(it->second.t.tex);
    entries_.erase(it);
  }
}

} // namespace engine::sdl
