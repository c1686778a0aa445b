#include "engine/sdl/TurnedCopy.h"

#include <algorithm>
#include <cmath>

namespace engine::sdl {

TurnedCopies::TurnedCopies(SDL_Renderer* r) : r_(r) {
  SDL_RendererInfo info{};
  active_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

TurnedCopies::~TurnedCopies() {
  if (scratch_) SDL_DestroyTexture(scratch_);
  for (auto& [key, k] : kept_) SDL_DestroyTexture(k.texture);
}

namespace {

inline uint32_t Alpha(uint32_t p) { return p >> 24; }

// The source pixel at (x, y), transparent outside the rectangle.
struct Source {
  const uint32_t* pixels;
  int stride; // in pixels
  SDL_Rect r;
  uint32_t At(int x, int y) const {
    if (x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h) return 0;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)];
  }
};

// Bilinear mix of four straight-alpha pixels with weights in 1/256 steps (fx, fy in 0..256); colours are mixed
// by their alpha, so transparent neighbours do not darken an edge.
uint32_t Mix(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy) {
  const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
  const uint32_t a00 = Alpha(p00), a10 = Alpha(p10), a01 = Alpha(p01), a11 = Alpha(p11);
  if ((a00 & a10 & a01 & a11) == 255) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t c = ((p00 >> shift) & 0xFF) * w00 + ((p10 >> shift) & 0xFF) * w10 + ((p01 >> shift) & 0xFF) * w01 +
                   ((p11 >> shift) & 0xFF) * w11;
      out |= ((c + 32768) >> 16) << shift;
    }
    return out;
  }
  const float wa00 = static_cast<float>(w00 * a00), wa10 = static_cast<float>(w10 * a10),
              wa01 = static_cast<float>(w01 * a01), wa11 = static_cast<float>(w11 * a11);
  const float sum = wa00 + wa10 + wa01 + wa11;
  if (sum <= 0) return 0;
  // Non-negative sums: adding a half and cutting off rounds them, without a call per channel.
  const auto alpha = static_cast<uint32_t>(sum * (1.0f / 65536.0f) + 0.5f); // NOLINT(bugprone-incorrect-roundings)
  if (alpha == 0) return 0;
  uint32_t out = std::min<uint32_t>(255, alpha) << 24;
  const float inv = 1.0f / sum;
  for (int shift = 0; shift < 24; shift += 8) {
    float c = static_cast<float>((p00 >> shift) & 0xFF) * wa00 + static_cast<float>((p10 >> shift) & 0xFF) * wa10 +
              static_cast<float>((p01 >> shift) & 0xFF) * wa01 + static_cast<float>((p11 >> shift) & 0xFF) * wa11;
    out |= std::min<uint32_t>(255, static_cast<uint32_t>(c * inv + 0.5f)) << shift; // NOLINT(bugprone-incorrect-roundings)
  }
  return out;
}

// A translucent copy's alpha goes into the turned pixels (as SDL would modulate them), so that SDL blends them
// on its plain path rather than its much slower modulating one.
void BakeAlpha(uint32_t* pixels, int pitch, int w, int h, uint32_t mod) {
  if (mod == 255) return;
  for (int j = 0; j < h; ++j) {
    uint32_t* row = pixels + static_cast<size_t>(j) * static_cast<size_t>(pitch);
    for (int i = 0; i < w; ++i)
      if (const uint32_t a = row[i] >> 24) row[i] = (row[i] & 0x00FFFFFFu) | ((a * mod / 255) << 24);
  }
}

} // namespace

void TurnPixels(const uint32_t* pixels, int pitch, SDL_Rect src, SDL_FRect dst, double angle, int flip, bool smooth,
                int ox, int oy, int w, int h, uint32_t* out, int outPitch) {
  // SDL places a turned copy at whole pixels (its rectangle cut to integers); so does this, so that a picture
  // keeps the place it had.
  dst = {std::trunc(dst.x), std::trunc(dst.y), std::trunc(dst.w), std::trunc(dst.h)};
  if (dst.w <= 0 || dst.h <= 0 || src.w <= 0 || src.h <= 0) {
    for (int j = 0; j < h; ++j) std::fill_n(out + static_cast<size_t>(j) * static_cast<size_t>(outPitch), w, 0u);
    return;
  }
  const Source s{pixels, pitch / 4, src};
  const double rad = angle * M_PI / 180.0, cs = std::cos(rad), sn = std::sin(rad);
  const double cx = dst.x + dst.w / 2.0, cy = dst.y + dst.h / 2.0;
  // Source pixels per destination pixel along the picture's own axes, flips included.
  const double kx = (flip & SDL_FLIP_HORIZONTAL ? -1.0 : 1.0) * src.w / dst.w;
  const double ky = (flip & SDL_FLIP_VERTICAL ? -1.0 : 1.0) * src.h / dst.h;
  const double mx = src.x + src.w / 2.0, my = src.y + src.h / 2.0;
  // The source position of an output pixel's centre is affine in the output position; it is stepped in 16.16
  // fixed point along a row, with the sampling offset of half a pixel taken off for bilinear samples.
  constexpr double kOne = 65536.0;
  const double half = smooth ? 0.5 : 0.0;
  const auto ux = static_cast<int64_t>(std::llround(cs * kx * kOne)), uy = static_cast<int64_t>(std::llround(-sn * ky * kOne));
  const int64_t loX = int64_t{src.x - 1} << 16, hiX = int64_t{src.x + src.w} << 16;
  const int64_t loY = int64_t{src.y - 1} << 16, hiY = int64_t{src.y + src.h} << 16;
  const int stride = pitch / 4;
  for (int j = 0; j < h; ++j) {
    uint32_t* row = out + static_cast<size_t>(j) * static_cast<size_t>(outPitch);
    // Stepped from the target's left edge, so that a pixel gets the same value whichever region draws it.
    const double dy = oy + j + 0.5 - cy, dx0 = 0.5 - cx;
    auto sx = static_cast<int64_t>(std::llround((mx + (dx0 * cs + dy * sn) * kx - half) * kOne)) + ox * ux;
    auto sy = static_cast<int64_t>(std::llround((my + (-dx0 * sn + dy * cs) * ky - half) * kOne)) + ox * uy;
    for (int i = 0; i < w; ++i, sx += ux, sy += uy) {
      if (sx < loX || sy < loY || sx >= hiX || sy >= hiY) {
        row[i] = 0;
        continue;
      }
      const int x0 = static_cast<int>(sx >> 16), y0 = static_cast<int>(sy >> 16);
      if (!smooth) {
        row[i] = s.At(x0, y0);
        continue;
      }
      const auto fx = static_cast<uint32_t>((sx >> 8) & 0xFF), fy = static_cast<uint32_t>((sy >> 8) & 0xFF);
      if (x0 >= src.x && y0 >= src.y && x0 + 1 < src.x + src.w && y0 + 1 < src.y + src.h) {
        const uint32_t* p = pixels + static_cast<size_t>(y0) * static_cast<size_t>(stride) + static_cast<size_t>(x0);
        const uint32_t p00 = p[0], p10 = p[1], p01 = p[stride], p11 = p[stride + 1];
        if (((p00 | p10 | p01 | p11) >> 24) == 0) {
          row[i] = 0;
          continue;
        }
        row[i] = Mix(p00, p10, p01, p11, fx, fy);
        continue;
      }
      // Like SDL's, a smooth turned picture ends where its last whole square of four pixels ends.
      row[i] = 0;
    }
  }
}

bool TurnedCopies::Key::operator==(const Key& o) const {
  return texture == o.texture && textureId == o.textureId && src.x == o.src.x && src.y == o.src.y &&
         src.w == o.src.w && src.h == o.src.h && w == o.w && h == o.h && step == o.step && stepDeg == o.stepDeg &&
         flip == o.flip && alpha == o.alpha && smooth == o.smooth;
}

size_t TurnedCopies::KeyHash::operator()(const Key& k) const {
  uint64_t h = k.textureId * 0x9E3779B97F4A7C15ull;
  for (int v : {k.src.x, k.src.y, k.src.w, k.src.h, k.w, k.h, k.step, k.flip, static_cast<int>(k.alpha)})
    h = (h ^ static_cast<uint64_t>(static_cast<uint32_t>(v))) * 0x100000001B3ull;
  return static_cast<size_t>(h);
}

void TurnedCopies::EndFrame() {
  constexpr long long kKeptBytes = 1 << 20;
  if (scratch_ && static_cast<long long>(scratchW_) * scratchH_ * 4 > kKeptBytes) {
    SDL_DestroyTexture(scratch_);
    scratch_ = nullptr;
    scratchW_ = scratchH_ = 0;
  }
  ++frame_;
  if (frame_ % 60 != 0) return;
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (frame_ - it->second.used <= kKeptFrames) {
      ++it;
      continue;
    }
    keptBytes_ -= static_cast<size_t>(it->second.box.w) * static_cast<size_t>(it->second.box.h) * 4;
    SDL_DestroyTexture(it->second.texture);
    it = kept_.erase(it);
  }
}

const TurnedCopies::Kept* TurnedCopies::KeptFor(const DrawItem& it, const uint32_t* pixels, int pitch, bool smooth) {
  const float w = std::trunc(it.fdst.w), h = std::trunc(it.fdst.h);
  if (it.textureId == 0 || w <= 0 || h <= 0) return nullptr;
  // A step of turn moves a corner by a pixel at most, so the kept turn is within half a pixel of the asked one.
  const float stepDeg = static_cast<float>(180.0 / M_PI) / (0.5f * std::hypot(w, h));
  const Key key{it.texture,
                it.textureId,
                it.src,
                static_cast<int>(w),
                static_cast<int>(h),
                static_cast<int>(std::lround(it.angle / stepDeg)),
                stepDeg,
                it.flip,
                it.color.a,
                smooth};
  if (auto found = kept_.find(key); found != kept_.end()) {
    found->second.used = frame_;
    return &found->second;
  }
  const double angle = key.step * static_cast<double>(stepDeg), rad = angle * M_PI / 180.0;
  const double ex = (std::abs(std::cos(rad)) * w + std::abs(std::sin(rad)) * h) / 2;
  const double ey = (std::abs(std::sin(rad)) * w + std::abs(std::cos(rad)) * h) / 2;
  SDL_Rect box{static_cast<int>(std::floor(w / 2 - ex)) - 1, static_cast<int>(std::floor(h / 2 - ey)) - 1, 0, 0};
  box.w = static_cast<int>(std::ceil(w / 2 + ex)) + 1 - box.x;
  box.h = static_cast<int>(std::ceil(h / 2 + ey)) + 1 - box.y;
  const size_t bytes = static_cast<size_t>(box.w) * static_cast<size_t>(box.h) * 4;
  if (box.w * box.h > kKeptPixels || keptBytes_ + bytes > kKeptBudget) return nullptr;
  SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, box.w, box.h);
  if (!t) return nullptr;
  void* out = nullptr;
  int outPitch = 0;
  if (SDL_LockTexture(t, nullptr, &out, &outPitch) != 0) {
    SDL_DestroyTexture(t);
    return nullptr;
  }
  TurnPixels(pixels, pitch, it.src, {0, 0, w, h}, angle, it.flip, smooth, box.x, box.y, box.w, box.h,
             static_cast<uint32_t*>(out), outPitch / 4);
  BakeAlpha(static_cast<uint32_t*>(out), outPitch / 4, box.w, box.h, it.color.a);
  SDL_UnlockTexture(t);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  keptBytes_ += bytes;
  return &kept_.emplace(key, Kept{t, box, frame_}).first->second;
}

bool TurnedCopies::Draw(const DrawItem& it, const SDL_Rect& clip) {
  if (!active_) return false;
  SDL_Rect box;
  if (!SDL_IntersectRect(&it.bounds, &clip, &box)) return true;
  int access = 0;
  Uint32 format = 0;
  if (SDL_QueryTexture(it.texture, &format, &access, nullptr, nullptr) != 0 || access != SDL_TEXTUREACCESS_STREAMING ||
      format != SDL_PIXELFORMAT_ARGB8888)
    return false;
  SDL_ScaleMode mode = SDL_ScaleModeLinear;
  SDL_GetTextureScaleMode(it.texture, &mode);
  const bool smooth = mode != SDL_ScaleModeNearest;
  void* srcPixels = nullptr;
  int srcPitch = 0;
  if (SDL_LockTexture(it.texture, nullptr, &srcPixels, &srcPitch) != 0) return false;
  if (const Kept* k = KeptFor(it, static_cast<const uint32_t*>(srcPixels), srcPitch, smooth)) {
    SDL_UnlockTexture(it.texture);
    const SDL_Rect whole{static_cast<int>(std::trunc(it.fdst.x)) + k->box.x, static_cast<int>(std::trunc(it.fdst.y)) + k->box.y,
                         k->box.w, k->box.h};
    SDL_Rect at;
    if (!SDL_IntersectRect(&whole, &box, &at)) return true;
    return Blend(k->texture, {at.x - whole.x, at.y - whole.y, at.w, at.h}, at, it);
  }
  if (!scratch_ || scratchW_ < box.w || scratchH_ < box.h) {
    if (scratch_) SDL_DestroyTexture(scratch_);
    scratchW_ = std::max(scratchW_, box.w);
    scratchH_ = std::max(scratchH_, box.h);
    scratch_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, scratchW_, scratchH_);
    if (!scratch_) {
      scratchW_ = scratchH_ = 0;
      SDL_UnlockTexture(it.texture);
      return false;
    }
    SDL_SetTextureBlendMode(scratch_, SDL_BLENDMODE_BLEND);
  }
  void* outPixels = nullptr;
  int outPitch = 0;
  SDL_Rect part{0, 0, box.w, box.h};
  if (SDL_LockTexture(scratch_, &part, &outPixels, &outPitch) != 0) {
    SDL_UnlockTexture(it.texture);
    return false;
  }
  TurnPixels(static_cast<const uint32_t*>(srcPixels), srcPitch, it.src, it.fdst, it.angle, it.flip, smooth, box.x, box.y,
             box.w, box.h, static_cast<uint32_t*>(outPixels), outPitch / 4);
  BakeAlpha(static_cast<uint32_t*>(outPixels), outPitch / 4, box.w, box.h, it.color.a);
  SDL_UnlockTexture(scratch_);
  SDL_UnlockTexture(it.texture);
  return Blend(scratch_, part, box, it);
}

bool TurnedCopies::Blend(SDL_Texture* t, SDL_Rect part, SDL_Rect at, const DrawItem& it) {
  SDL_SetTextureColorMod(t, it.color.r, it.color.g, it.color.b);
  SDL_SetTextureAlphaMod(t, 255);
  SDL_RenderCopy(r_, t, &part, &at);
  return true;
}

} // namespace engine::sdl
