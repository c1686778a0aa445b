/*
 * Reads a part of the canvas back as a picture and turns pictures into PNG bytes.
 * Renderer::Capture rounds and clips the rectangle, draws the scene again through a temporary
 * software renderer, and SurfaceToTexture copies that surface into tightly packed RGBA rows.
 * EncodePNG wraps a texture's pixels in a surface and lets SDL_image write through a stream whose
 * callbacks grow a byte vector. Failure shows as a null texture or an empty vector.
 */
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/sdl/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::sdl {

namespace {
// An SDL stream that appends what is written to a byte vector; data1 points at the sink.
struct Sink {
  std::vector<uint8_t>* bytes;
  Sint64 pos = 0;
};
Sink& SinkOf(SDL_RWops* rw) { return *static_cast<Sink*>(rw->hidden.unknown.data1); }
Sint64 VecSize(SDL_RWops* rw) { return static_cast<Sint64>(SinkOf(rw).bytes->size()); }
Sint64 VecSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  Sink& k = SinkOf(rw);
  Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? k.pos : static_cast<Sint64>(k.bytes->size());
  // A seek before the start stops at 0; one past the end is allowed, and the next VecWrite fills
  // the gap with zeros when it resizes.
  k.pos = std::max<Sint64>(0, base + offset);
  return k.pos;
}
size_t VecRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t VecWrite(SDL_RWops* rw, const void* p, size_t size, size_t num) {
  Sink& k = SinkOf(rw);
  size_t n = size * num, at = static_cast<size_t>(k.pos);
  // Grows only by what passes the end: 4 bytes at position 8 of a 10-byte vector overwrite two and
  // leave it 12 long.
  if (at + n > k.bytes->size()) k.bytes->resize(at + n);
  std::memcpy(k.bytes->data() + at, p, n);
  k.pos += static_cast<Sint64>(n);
  return num;
}
int VecClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}
} // namespace

std::shared_ptr<Texture> SurfaceToTexture(SDL_Surface* s) {
  if (!s) return nullptr;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0); // bytes R, G, B, A
  if (!c) return nullptr;
  auto t = std::make_shared<Texture>();
  t->width = c->w;
  t->height = c->h;
  t->rgba.resize(RgbaBytes(c->w, c->h));
  // Row by row, because the surface's pitch may be wider than its pixels while rgba has no
  // padding.
  for (int y = 0; y < c->h; ++y)
    std::memcpy(t->rgba.data() + RgbaBytes(c->w, y), static_cast<uint8_t*>(c->pixels) + y * c->pitch,
                RgbaBytes(c->w, 1));
  t->version = 1;
  SDL_FreeSurface(c);
  return t;
}

std::vector<uint8_t> EncodePNG(const Texture& t) {
  std::vector<uint8_t> out;
  if (t.width <= 0 || t.height <= 0 || t.rgba.size() < RgbaBytes(t.width, t.height)) return out;
  // The surface borrows t's pixels without copying them, hence the size check above.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(t.rgba.data()), t.width, t.height, 32,
                                                      t.width * 4, SDL_PIXELFORMAT_ABGR8888);
  if (!s) return out;
  SDL_RWops* rw = SDL_AllocRW();
  rw->size = VecSize;
  rw->seek = VecSeek;
  rw->read = VecRead;
  rw->write = VecWrite;
  rw->close = VecClose;
  rw->type = SDL_RWOPS_UNKNOWN;
  Sink sink{&out};
  rw->hidden.unknown.data1 = &sink;
  // The 1 has SDL_image close the stream through VecClose, on failure too, so rw is not freed
  // here.
  if (IMG_SavePNG_RW(s, rw, 1) != 0) {
    Debug::LogError("PNG encoding failed: {}", IMG_GetError());
    out.clear();
  }
  SDL_FreeSurface(s);
  return out;
}

bool SavePNG(const Texture& t, const std::string& file) { return ScreenCapture::WritePNG(t, file); }

std::shared_ptr<Texture> Renderer::Capture(Rect canvasRect) {
  // The part of the rectangle on the canvas, in whole canvas units.
  const Vector2 canvas = Application::referenceSize();
  const int canvasW = static_cast<int>(canvas.x), canvasH = static_cast<int>(canvas.y);
  // Edges are rounded, not the width: x 10.4 and w 20.2 give columns 10 up to 31, 21 wide.
  const int x0 = std::max(0, static_cast<int>(std::lround(canvasRect.x)));
  const int y0 = std::max(0, static_cast<int>(std::lround(canvasRect.y)));
  const int x1 = std::min(canvasW, static_cast<int>(std::lround(canvasRect.x + canvasRect.w)));
  const int y1 = std::min(canvasH, static_cast<int>(std::lround(canvasRect.y + canvasRect.h)));
  if (x1 <= x0 || y1 <= y0) {
    Debug::LogError("screen capture: the rectangle {},{} {}x{} is off the screen", canvasRect.x, canvasRect.y, canvasRect.w,
                    canvasRect.h);
    return nullptr;
  }
  // The window's pixels are only as fine as the window: the scene is drawn again at the canvas's own scale
  // on a surface of the rectangle's size, with pictures of its own.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, x1 - x0, y1 - y0, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* soft = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  std::shared_ptr<Texture> t;
  if (soft) {
    {
      // At scale 1 the offset moves canvas point (x0, y0) to the surface's corner. The inner block
      // ends `off` before its SDL renderer is destroyed.
      Renderer off(soft, Letterbox{1, {static_cast<float>(-x0), static_cast<float>(-y0)}});
      off.Draw();
      // SDL may still hold queued draws; they must reach the surface before it is read.
      SDL_RenderFlush(soft);
    }
    SDL_DestroyRenderer(soft);
    t = SurfaceToTexture(surface);
  }
  if (!t) Debug::LogError("screen capture failed: {}", SDL_GetError());
  if (surface) SDL_FreeSurface(surface);
  return t;
}

std::vector<uint8_t> Renderer::EncodePNG(const Texture& t) { return sdl::EncodePNG(t); }

} // namespace engine::sdl
