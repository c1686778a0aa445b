#pragma once
// Draws the UI scene with an SDL renderer: canvases in draw order, each subtree depth-first in sibling order,
// scaled to fit the target with letterboxing. Every picture (sprite, text, rounded rectangle) is rasterised
// once at the size it is drawn and kept in a texture cache, so a redraw is only texture copies. A frame draws
// only the regions that changed since the pixels were last composed, over the pixels that stay; what an opaque
// picture covering the whole screen hides is not drawn at all.
#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/Widgets.h"
#include "engine/sdl/DrawList.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace engine::sdl {

class TextureCache;
class TurnedCopies;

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
  // The next frame draws everything again (the window's pixels were lost or exposed).
  void Invalidate() { fullDamage_ = true; }
  // Shows what was composed since the last call: the changed regions of a window's surface, or the whole
  // frame for renderers that keep no pixels between presents.
  void Present();
  // The regions composed since the last Present (or TakeRegions), in pixels.
  std::vector<SDL_Rect> TakeRegions();
  // The regions the last composition drew (none when nothing changed).
  const std::vector<SDL_Rect>& lastRegions() const { return lastRegions_; }

  Vector2 outputSize() const;
  Letterbox letterbox() const { return fixed_ ? *fixed_ : ComputeLetterbox(outputSize()); }
  SDL_Renderer* sdl() const { return r_; }

  // ScreenCapture backend: the scene drawn again off screen at one pixel per canvas unit, whatever the
  // window's size, and cut to a canvas rectangle.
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
  // Draws off screen with `renderer` at a fixed placement of the canvas; it is no capture backend and
  // leaves the objects' on-screen state alone.
  Renderer(SDL_Renderer* renderer, Letterbox fixed);
  struct Walk;
  void Compose();
  void DrawNode(GameObject* o, const NodeFrame& f, float alpha, const SDL_Rect* clip, Walk& w);
  void DrawImage(const class Image& img, const NodeFrame& f, const GameObject& o, float alpha, Walk& w);
  void DrawRaw(const class RawImage& img, const NodeFrame& f, const GameObject& o, float alpha, Walk& w);
  void DrawText(const class Text& t, const NodeFrame& f, const GameObject& o, float alpha, Walk& w);
  void CopyQuad(const struct CachedTexture& t, Rect uv, Rect local, const Matrix2D& m, Color mod, Walk& w);
  void DrawRadial(const struct CachedTexture& t, Rect local, const Matrix2D& m, Color c, float amount, int origin,
                  bool cw, Walk& w);
  DrawItem& Push(DrawItem::Op op, Walk& w);

  SDL_Renderer* r_;
  std::optional<Letterbox> fixed_;
  std::unique_ptr<TextureCache> cache_;
  std::unique_ptr<TurnedCopies> turned_;
  Vector2 lastSize_{};
  bool recording_ = false;
  std::vector<Copy> recorded_;
  int drawCount_ = 0, frames_ = 0;
  bool deferred_ = false, composing_ = true, stale_ = false;
  // The list being built, the list whose pixels are on the target, and what is composed but not shown.
  DrawList walk_, shown_;
  bool fullDamage_ = true;
  std::vector<SDL_Rect> unpresented_, lastRegions_;
  struct Visited {
    GameObject* object;
    size_t begin, end; // its subtree's items
  };
  std::vector<Visited> visited_;
  // Renderers that keep no pixels between presents compose into this texture and show all of it.
  bool keepsPixels_ = true;
  SDL_Texture* layer_ = nullptr;
  int layerW_ = 0, layerH_ = 0;
};

// A surface of RGBA pixels as a texture of the engine (and back), for captures and PNG files.
std::shared_ptr<Texture> SurfaceToTexture(SDL_Surface* s);
std::vector<uint8_t> EncodePNG(const Texture& t);
bool SavePNG(const Texture& t, const std::string& file);

} // namespace engine::sdl
