#include "engine/sdl/WindowFront.h"
#include "engine/sdl/WindowManagerHints.h"

#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Clipboard.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Widgets.h"
#include "engine/sdl/MixerAudio.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/WindowPlace.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace engine::sdl {

namespace {
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kAmbientIdleSeconds = 5, kAmbientFramesPerSecond = 20;
std::vector<SDL_Event> g_pending; // events of this frame, delivered in the frame's input phase

// Whether a GL renderer's drawing is done by a software rasteriser (Mesa's llvmpipe, softpipe, swrast).
bool RasterisesOnTheCpu(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(name, soft)) return true;
  return false;
}
} // namespace

WindowFront::WindowFront() = default;

// The order matters: the placement is read from the live window, and the Renderer built on the SDL
// renderer goes before it. SDL_Quit hangs on window_ because Init has already shut SDL down when
// no window could be made.
WindowFront::~WindowFront() {
  SavePlacement();
  AudioDevice::Install(nullptr);
  Clipboard::SetSystem(nullptr, nullptr);
  renderer_.reset();
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (window_) SDL_Quit();
}

bool WindowFront::Init(const std::string& title, int width, int height) {
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The software renderer shows its surface through the window system's own framebuffer, which can take only
  // the changed rectangles, rather than through a GL texture that is uploaded whole on every present.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Debug::LogError("no display can be opened ({}); run with --headless to play without a window", SDL_GetError());
    return false;
  }
  // The display's usable areas (without panels and docks); a display that tells none counts whole.
  std::vector<WindowBox> usable;
  for (int i = 0; i < std::max(0, SDL_GetNumVideoDisplays()); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(i, &r) != 0 && SDL_GetDisplayBounds(i, &r) != 0) continue;
    usable.push_back({r.x, r.y, r.w, r.h});
  }
  std::optional<WindowBox> box;
  if (!placementFile_.empty())
    if (auto saved = ReadWindowBox(placementFile_)) box = RestoredWindow(*saved, usable);
  if (!box)
    box = usable.empty() ? WindowBox{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height}
                         : FirstWindow(usable.front(), width, height);
  // Hidden until the window manager has been told how to place it.
  window_ = SDL_CreateWindow(title.c_str(), box->x, box->y, box->w, box->h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!window_) {
    Debug::LogError("no window can be opened ({}); run with --headless to play without a window", SDL_GetError());
    SDL_Quit();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kMinWindowWidth, kMinWindowHeight);
  sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (sdlRenderer_ && RasterisesOnTheCpu(sdlRenderer_) && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
    // GL drawn by the processor must be given a whole frame on every present; the software renderer shows only
    // the rectangles that changed, for a fraction of the work.
    Debug::Log("the GL of this display draws on the processor: the software renderer draws instead");
    SDL_DestroyRenderer(sdlRenderer_);
    sdlRenderer_ = nullptr;
  }
  if (!sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!sdlRenderer_) {
    Debug::LogError("no renderer for the window ({}); run with --headless to play without a window", SDL_GetError());
    return false;
  }
  // After the renderer, which may have made the window anew for its drawing context.
  TellWindowManager(window_, kMinWindowWidth, kMinWindowHeight);
  SDL_ShowWindow(window_);
  IMG_Init(IMG_INIT_PNG);
  if (!TTF_WasInit()) TTF_Init();
  renderer_ = std::make_unique<Renderer>(sdlRenderer_);
  // Nobody watches a resting screen closely: its looping animations slow down after a while without input.
  Engine::Get().SetAmbientPace(kAmbientIdleSeconds, kAmbientFramesPerSecond);
  SDL_StopTextInput(); // only while an input field has the keyboard
  Application::SetScreenSize(renderer_->outputSize());
  if (auto audio = OpenMixerAudio()) AudioDevice::Install(std::move(audio));
  Clipboard::SetSystem([](const std::string& t) { SDL_SetClipboardText(t.c_str()); },
                       [] {
                         char* t = SDL_GetClipboardText();
                         std::string s = t ? t : "";
                         SDL_free(t);
                         return s;
                       });
  Engine::MarkDirty();
  return true;
}

bool WindowFront::SetIcon(std::string_view svg) {
  if (!window_) return false;
  SDL_RWops* src = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* icon = src ? IMG_LoadSizedSVG_RW(src, 128, 128) : nullptr;
  if (src) SDL_RWclose(src);
  if (!icon) return false;
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
  return true;
}

Vector2 WindowFront::ToCanvas(int x, int y) const {
  // Events come in window points; the canvas is laid out in pixels (HiDPI screens have more of them).
  int ww = 1, wh = 1;
  // With a window 540 points wide and 1080 pixels of output, x = 100 becomes pixel 200 before the
  // letterbox maps it. The floor of 1 below prevents a division by zero.
  SDL_GetWindowSize(window_, &ww, &wh);
  Vector2 px = renderer_->outputSize();
  Vector2 p{static_cast<float>(x) * px.x / static_cast<float>(std::max(1, ww)),
            static_cast<float>(y) * px.y / static_cast<float>(std::max(1, wh))};
  return renderer_->letterbox().ToCanvas(p);
}

void WindowFront::HandleEvent(const SDL_Event& e) {
  UIInput& in = UIInput::Get();
  switch (e.type) {
  case SDL_MOUSEBUTTONDOWN:
    if (e.button.button == SDL_BUTTON_LEFT) {
      mouseDown_ = true;
      in.PointerDown(ToCanvas(e.button.x, e.button.y));
    } else if (e.button.button == SDL_BUTTON_X1) {
      in.Back(); // the mouse's back button
    }
    break;
  case SDL_MOUSEBUTTONUP:
    // A release counts only after a press seen here, so PointerUp is never sent without its
    // PointerDown.
    if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
      mouseDown_ = false;
      in.PointerUp(ToCanvas(e.button.x, e.button.y));
    }
    break;
  case SDL_MOUSEMOTION:
    if (e.motion.which == SDL_TOUCH_MOUSEID) break; // a finger has no hover
    if (mouseDown_)
      in.PointerMove(ToCanvas(e.motion.x, e.motion.y));
    else
      in.Hover(ToCanvas(e.motion.x, e.motion.y));
    break;
  case SDL_TEXTINPUT:
    in.TextInput(e.text.text);
    break;
  case SDL_TEXTEDITING:
    // Empty editing text means the composition has ended, which gives Esc back to the game in
    // HandleKey.
    composing_ = e.edit.text[0] != '\0';
    in.Composition(e.edit.text);
    break;
  case SDL_KEYDOWN: HandleKey(e); break;
  case SDL_WINDOWEVENT:
    switch (e.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: Engine::Get().ApplicationFocus(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: Engine::Get().ApplicationFocus(false); break;
    case SDL_WINDOWEVENT_LEAVE: in.HoverEnd(); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
      Application::SetScreenSize(renderer_->outputSize());
      renderer_->Invalidate();
      Engine::MarkDirty();
      break;
    default: break;
    }
    break;
  case SDL_QUIT:
    if (!Engine::Get().quitRequested()) Engine::Get().ApplicationQuit();
    quit_ = true;
    break;
  default: break;
  }
}

void WindowFront::HandleKey(const SDL_Event& e) {
  UIInput& in = UIInput::Get();
  const SDL_Keycode key = e.key.keysym.sym;
  if (key == SDLK_F11) {
    if (!e.key.repeat) ToggleFullscreen();
  } else if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
    // While the IME composes, Esc belongs to it.
    if (!e.key.repeat && !composing_) in.Back();
  } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
    if (!e.key.repeat) in.Enter();
  } else if (key == SDLK_BACKSPACE && in.focused()) {
    in.Backspace();
  }
}

void WindowFront::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  // This has to come before the switch, as SavePlacement does nothing once the window is
  // fullscreen.
  if (!full) SavePlacement(); // the windowed place is what is remembered
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Engine::MarkDirty();
}

void WindowFront::SavePlacement() {
  if (!window_ || placementFile_.empty()) return;
  // In these states the position and size are not those of the normal window, so the file keeps
  // what it last held.
  if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
    return;
  WindowBox b;
  SDL_GetWindowPosition(window_, &b.x, &b.y);
  SDL_GetWindowSize(window_, &b.w, &b.h);
  if (!WriteWindowBox(placementFile_, b)) Debug::LogWarning("the window's place cannot be kept in {}", placementFile_);
}

// Acts only when focus appears or disappears; textInput_ remembers what SDL was last told, so a
// steady state costs no SDL calls.
void WindowFront::SyncTextInput() {
  InputField* field = InputField::focused();
  if (field && !textInput_) {
    // The IME's candidate window goes under the field.
    Rect r = field->gameObject()->WorldRect();
    Letterbox lb = renderer_->letterbox();
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Window points per output pixel, the inverse of the scale in ToCanvas: 540 points over 1080
    // pixels gives 0.5.
    float k = static_cast<float>(ww) / std::max(1.0f, renderer_->outputSize().x);
    Vector2 a = lb.ToTarget({r.x, r.y}) * k, b = lb.ToTarget({r.x + r.w, r.y + r.h}) * k;
    SDL_Rect rect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x), static_cast<int>(b.y - a.y)};
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
    textInput_ = true;
  } else if (!field && textInput_) {
    SDL_StopTextInput();
    textInput_ = false;
  }
}

int WindowFront::Run() {
  if (!renderer_) return 2;
  Engine& engine = Engine::Get();
  const auto freq = static_cast<double>(SDL_GetPerformanceFrequency());
  Uint64 last = SDL_GetPerformanceCounter();
  double slept = 0;
  FrameHooks hooks;
  hooks.input = [this] {
    // The queue is moved to a local, so events added while these are handled wait for the next
    // frame and cannot upset the loop. A moved-from vector has no promised content, hence the
    // clear.
    auto events = std::move(g_pending);
    g_pending.clear();
    for (auto& e : events) HandleEvent(e);
  };
  hooks.render = [this] {
    if (renderer_->RenderIfDirty()) renderer_->Present();
  };
  while (!quit_ && !engine.quitRequested()) {
    double wait = engine.NextWakeDelay();
    SDL_Event e;
    // Events still queued forbid sleeping. An infinite wait becomes -1, which blocks until an
    // event; a finite one is rounded up, so 0.4 ms sleeps 1 ms instead of spinning with a timeout
    // of 0.
    if (wait > 0 && g_pending.empty()) {
      // Nothing moves: sleep until input or until the next timer or task is due.
      int ms = std::isinf(wait) ? -1 : static_cast<int>(std::ceil(wait * 1000));
      Uint64 before = SDL_GetPerformanceCounter();
      if (ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, ms)) g_pending.push_back(e);
      slept = static_cast<double>(SDL_GetPerformanceCounter() - before) / freq;
    }
    while (SDL_PollEvent(&e)) g_pending.push_back(e);
    // Quit is noticed ahead of delivery, but the frame below still runs, so events queued with it
    // reach the input phase before the loop ends.
    for (auto& ev : g_pending)
      if (ev.type == SDL_QUIT) quit_ = true;
    Uint64 now = SDL_GetPerformanceCounter();
    // After a 3 s sleep up to about 3.017 s pass in the game, while a 2 s stall without sleep
    // counts as 0.25 s.
    double dt = static_cast<double>(now - last) / freq;
    last = now;
    // A long sleep was waiting for a timer: game time catches up with it. A stall while running is capped.
    dt = std::min(dt, std::max(0.25, slept + kFrameSeconds));
    // Cleared so that the allowance covers just the frame after the sleep.
    slept = 0;
    engine.Frame(static_cast<float>(dt), hooks);
    SyncTextInput();
    if (quit_) break;
    // The renderer is created without vsync, so the pace is kept here: a frame that took 4 ms is
    // followed by a 12 ms delay. When nothing is due at once, the wait at the top of the loop does
    // the sleeping instead.
    double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
    if (engine.NextWakeDelay() == 0 && spent < kFrameSeconds)
      SDL_Delay(static_cast<Uint32>((kFrameSeconds - spent) * 1000));
  }
  if (!engine.quitRequested()) engine.ApplicationQuit();
  return 0;
}

} // namespace engine::sdl
