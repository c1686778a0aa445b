/*
 * Runs the engine on a memory surface instead of a window. Input calls only queue events; Frame
 * hands them to UIInput in the engine's input hook and then lets the render hook draw what
 * changed. The SDL renderer draws into surface_ and renderer_ draws through the SDL renderer, so
 * they are built in that order and torn down in reverse. Init has to succeed before Pixels can
 * answer a picture.
 */
#include "engine/headless/HeadlessFront.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/sdl/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cstdlib>

namespace engine {

HeadlessFront::HeadlessFront() = default;
HeadlessFront::~HeadlessFront() { Shutdown(); }

bool HeadlessFront::Init(int width, int height) {
  Shutdown();
  // The final 0 leaves a driver already set in the environment alone, so a caller can choose
  // another one.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (SDL_Init(0) != 0) {
    Debug::LogError("SDL failed to start: {}", SDL_GetError());
    return false;
  }
  IMG_Init(IMG_INIT_PNG);
  if (!TTF_WasInit()) TTF_Init();
  width_ = width;
  height_ = height;
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_) {
    Debug::LogError("cannot make a {}x{} frame: {}", width, height, SDL_GetError());
    return false;
  }
  sdlRenderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!sdlRenderer_) {
    Debug::LogError("software renderer failed: {}", SDL_GetError());
    Shutdown();
    return false;
  }
  renderer_ = std::make_unique<sdl::Renderer>(sdlRenderer_);
  // Nobody sees a headless frame until a screenshot reads it, so its pixels wait for that.
  renderer_->SetDeferredComposition(true);
  Application::SetScreenSize(size());
  Engine::MarkDirty();
  return true;
}

// Init and the destructor both come through here, so a second call must do no harm: each pointer
// is nulled once freed.
void HeadlessFront::Shutdown() {
  renderer_.reset();
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  sdlRenderer_ = nullptr;
  if (surface_) SDL_FreeSurface(surface_);
  surface_ = nullptr;
}

void HeadlessFront::Frame() {
  FrameHooks hooks;
  hooks.input = [this] {
    // The queue is emptied before dispatch, so input queued by a handler waits for the next frame
    // and does not disturb the loop.
    auto events = std::move(pending_);
    pending_.clear();
    UIInput& in = UIInput::Get();
    for (auto& e : events) {
      if (e.kind == 0) in.PointerDown(e.pos);
      else if (e.kind == 1) in.PointerUp(e.pos);
      else in.TextInput(e.text);
    }
  };
  hooks.render = [this] {
    if (renderer_ && renderer_->RenderIfDirty()) renderer_->Present();
  };
  Engine::Get().Frame(kFrameTime, hooks);
}

void HeadlessFront::RunFrames(int n) {
  for (int i = 0; i < n && !Engine::Get().quitRequested(); ++i) Frame();
}

void HeadlessFront::RunSeconds(double seconds) {
  // The tiny slack keeps a rounding error in the summed frame times from costing one frame more.
  double end = Time::time + seconds - 1e-9;
  do Frame();
  while (Time::time < end && !Engine::Get().quitRequested());
}

void HeadlessFront::PointerDown(Vector2 p) { pending_.push_back({0, p, {}}); }
void HeadlessFront::PointerUp(Vector2 p) { pending_.push_back({1, p, {}}); }

void HeadlessFront::PointerTap(Vector2 p) {
  PointerDown(p);
  PointerUp(p);
  Frame();
}

void HeadlessFront::TypeText(const std::string& utf8) {
  pending_.push_back({2, {}, utf8});
  Frame();
}

std::shared_ptr<Texture> HeadlessFront::Pixels() {
  if (!renderer_) return nullptr;
  auto start = std::chrono::steady_clock::now();
  renderer_->RenderIfDirty();
  // Frame may leave composition undone, so it is caught up here, before the surface is read.
  renderer_->ComposeIfStale();
  renderer_->Present();
  if (!composedOnce_) {
    composedOnce_ = true;
    Debug::Log("first frame composed in {:.1f} ms",
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return sdl::SurfaceToTexture(surface_);
}

bool HeadlessFront::Screenshot(const std::string& file) {
  auto t = Pixels();
  if (!t) {
    Debug::LogError("screenshot {}: no frame", file);
    return false;
  }
  return ScreenCapture::WritePNG(*t, file);
}

} // namespace engine
