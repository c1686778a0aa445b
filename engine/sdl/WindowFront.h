#pragma once
// The front with a window: a resizable portrait window, 60 frames a second while anything moves, asleep on
// input when nothing does (an idle game costs almost no CPU).
#include "engine/Math.h"

#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace engine::sdl {

class Renderer;

class WindowFront {
public:
  WindowFront();
  ~WindowFront();
  WindowFront(const WindowFront&) = delete;
  WindowFront& operator=(const WindowFront&) = delete;

  // Opens the window (540x960 points), its renderer and the sound device. Answers false when no display
  // can be opened, after one error line that names --headless.
  bool Init(const std::string& title, int width = 540, int height = 960);
  // Runs frames until the game quits (window closed or Application::Quit). Answers the exit status.
  int Run();
  Renderer* renderer() const { return renderer_.get(); }

private:
  void HandleEvent(const ::SDL_Event& e);
  void SyncTextInput();
  Vector2 ToCanvas(int x, int y) const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  bool textInput_ = false;
  bool quit_ = false;
  bool mouseDown_ = false;
};

} // namespace engine::sdl
