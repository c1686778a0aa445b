#pragma once
// The front with a window: a resizable portrait window, 60 frames a second while anything moves, asleep on
// input when nothing does (an idle game costs almost no CPU).
#include "engine/Math.h"

#include <memory>
#include <string>
#include <string_view>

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

  // Where the window's place is remembered between runs; set before Init (none: nothing is remembered).
  void SetPlacementFile(std::string path) { placementFile_ = std::move(path); }
  // Opens the window (a width x height design, fitted to the display or put where it was left), its
  // renderer and the sound device. Answers false when no display can be opened, after one error line that
  // names --headless.
  bool Init(const std::string& title, int width = 540, int height = 960);
  SDL_Window* window() const { return window_; }
  // The window's own icon, drawn from SVG text at the size window systems take best; false if unreadable.
  bool SetIcon(std::string_view svg);
  // Runs frames until the game quits (window closed or Application::Quit). Answers the exit status.
  int Run();
  Renderer* renderer() const { return renderer_.get(); }

private:
  void HandleEvent(const ::SDL_Event& e);
  void SyncTextInput();
  void HandleKey(const ::SDL_Event& e);
  void ToggleFullscreen();
  void SavePlacement();
  Vector2 ToCanvas(int x, int y) const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  bool textInput_ = false;
  bool quit_ = false;
  bool mouseDown_ = false;
  bool composing_ = false; // the IME holds unfinished text
  std::string placementFile_;
};

} // namespace engine::sdl
