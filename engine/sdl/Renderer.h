#pragma once
// Draws the UI scene with an SDL renderer: canvases in draw order, each subtree depth-first in sibling order,
// scaled to fit the target with letterboxing. Every picture (sprite, text, rounded rectangle) is rasterised
// once at the size it is drawn and kept in a texture cache, so a redraw is only texture copies.
#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/Widgets.h"

#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;

namespace engine::sdl {

class TextureCache;

class Renderer : public ScreenCapture::Backend {
public:
  // Draws with `renderer` (not owned). Installs itself as the screen capture backend.
  explicit Renderer(SDL_Renderer* renderer);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws when the engine marks the frame dirty (or the target changed size); answers whether it drew.
  // The caller presents.
  bool RenderIfDirty();
  // Draws the whole scene now.
  void Draw();

  // Headless runs: a dirty frame is still walked every frame (layout, text and shape pictures made, the copies
  // counted and recorded) but its pixels are composed only when something reads them (a screenshot, a capture).
  void SetDeferredComposition(bool on) { deferred_ = on; }
  // Composes the frame's pixels if the last walk left them out.
  void ComposeIfStale();

  Vector2 outputSize() const;
  Letterbox letterbox() const { return ComputeLetterbox(outputSize()); }
  SDL_Renderer* sdl() const { return r_; }

  // ScreenCapture backend: reads the pixels of a canvas rectangle of the current frame.
  std::shared_ptr<Texture> Capture(Rect canvasRect) override;
  std::vector<uint8_t> EncodePNG(const Texture& t) override;

  // For measuring: the texture copies of the last Draw, when recording is on.
  struct Copy {
    SDL_Texture* texture;
    int sx, sy, sw, sh; // source rectangle
    int dx, dy, dw, dh; // destination rectangle
  };
  void SetRecording(bool on) { recording_ = on; }
  const std::vector<Copy>& recorded() const { return recorded_; }
  int drawCount() const { return drawCount_; }
  int frameCount() const { return frames_; }
  TextureCache& cache() { return *cache_; }

  // The letterbox colour around the canvas.
  static constexpr Color kBackground{0.23f, 0.03f, 0.04f, 1};

private:
  struct Walk;
  void DrawNode(GameObject* o, const NodeFrame& f, float alpha, const SDL_Rect* clip, Walk& w);
  void DrawImage(const class Image& img, const NodeFrame& f, const GameObject& o, float alpha, Walk& w);
  void DrawRaw(const class RawImage& img, const NodeFrame& f, const GameObject& o, float alpha, Walk& w);
  void DrawText(const class Text& t, const NodeFrame& f, const GameObject& o, float alpha, Walk& w);
  void CopyQuad(SDL_Texture* tex, int texW, int texH, Rect uv, Rect local, const Matrix2D& m, Color mod, Walk& w);
  void DrawRadial(SDL_Texture* tex, Rect local, const Matrix2D& m, Color c, float amount, int origin, bool clockwise);
  void SetClip(const struct SDL_Rect* clip);

  SDL_Renderer* r_;
  std::unique_ptr<TextureCache> cache_;
  Vector2 lastSize_{};
  bool recording_ = false;
  std::vector<Copy> recorded_;
  int drawCount_ = 0, frames_ = 0;
  bool clipOn_ = false;
  bool deferred_ = false, composing_ = true, stale_ = false;
  int clip_[4] = {0, 0, 0, 0};
};

// A surface of RGBA pixels as a texture of the engine (and back), for captures and PNG files.
std::shared_ptr<Texture> SurfaceToTexture(SDL_Surface* s);
std::vector<uint8_t> EncodePNG(const Texture& t);
bool SavePNG(const Texture& t, const std::string& file);

} // namespace engine::sdl
