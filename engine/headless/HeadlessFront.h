#pragma once
// The front without a window: a software renderer on a surface (540x960 unless told), a fixed frame time of
// 1/60 s, and input given by calls. Two runs with the same input give the same pixels.
#include "engine/Math.h"
#include "engine/Widgets.h"

#include <memory>
#include <string>
#include <vector>

struct SDL_Surface;
struct SDL_Renderer;

namespace engine::sdl {
class Renderer;
}

namespace engine {

class HeadlessFront {
public:
  static constexpr float kFrameTime = 1.0f / 60.0f;
  HeadlessFront();
  ~HeadlessFront();
  HeadlessFront(const HeadlessFront&) = delete;
  HeadlessFront& operator=(const HeadlessFront&) = delete;

  // Starts SDL without video, makes the surface and the renderer; answers false with an error line.
  bool Init(int width = 540, int height = 960);
  void Shutdown();

  void RunFrames(int n);
  // Frames until `seconds` of game time have passed (at least one).
  void RunSeconds(double seconds);
  // Press and release at a canvas point (the topmost target there gets them), then one frame.
  void PointerTap(Vector2 p);
  void PointerDown(Vector2 p); // delivered with the next frame
  void PointerUp(Vector2 p);
  // Keyboard text for the focused input field, then one frame.
  void TypeText(const std::string& utf8);

  // Draws if needed and writes the current frame as a PNG file.
  bool Screenshot(const std::string& file);
  // The pixels of the last frame (drawn now if something changed).
  std::shared_ptr<Texture> Pixels();
  Vector2 size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
  sdl::Renderer* renderer() const { return renderer_.get(); }
  SDL_Renderer* sdlRenderer() const { return sdlRenderer_; }
  bool ready() const { return renderer_ != nullptr; }

private:
  void Frame();
  struct Event {
    int kind; // 0 down, 1 up, 2 text
    Vector2 pos;
    std::string text;
  };
  std::vector<Event> pending_;
  int width_ = 0, height_ = 0;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<sdl::Renderer> renderer_;
  bool composedOnce_ = false;
};

} // namespace engine
