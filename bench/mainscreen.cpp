// Main screen timings on the whole game booted headless (540x960 frame, the game's own scene and art). A
// composed frame is the engine's frame and the pixels it changes, as a window gets them (not read back):
//  - one pray tap: OnClickGo with its store writes and the refresh of the screen's widgets, median and p99;
//  - a pray tap at a player's pace (one every 20 frames, so the floating texts never run out) through the
//    driver (`tap GamePanel.goBtn`: press, release, and its frame), composed; and the composed frame after it;
//  - composed frames at rest: the main screen (the cat and the bobbing buttons move), the main screen where
//    only the cat moves, and the ready notice open over it;
//  - a red bag opened through the award panel and closed again (the title lit in the row), called directly
//    and through the driver.
// Offer screens that the scheduler opens by chance are closed between two measurements, outside the timing.
//
// bench_mainscreen --callgrind-frames N runs only N composed frames where only the cat moves, inside
// ComposedCatFrames, for: valgrind --tool=callgrind --toggle-collect='*ComposedCatFrames*'.
#include "BootedGame.h"
#include "Timing.h"

#include "app/boot/GameBoot.h"
#include "core/GameManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/headless/HeadlessFront.h"
#include "engine/sdl/Renderer.h"
#include "fx/Floating.h"
#include "panels/GamePanel.h"
#include "ui/BasePanel.h"
#include "ui/UIManager.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using benchtime::Stats;

Stats Measure(int runs, const std::function<void()>& prepare, const std::function<void()>& timed) {
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto a = Clock::now();
    timed();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
  return benchtime::Summarise(std::move(us));
}

void Print(const char* name, Stats s, const char* target = "") {
  std::printf("%-56s median %9.1f us   p99 %9.1f us   %s\n", name, s.median, s.p99, target);
}

// Closes whatever stands above the main screen (an offer the scheduler opened, a tip), so the next tap
// reaches the pray button.
void BackToMainScreen(boot::HeadlessGame& game) {
  bool closed = false;
  for (int t = 0; t < 20; ++t) {
    const auto type = static_cast<UIPanelType>(t);
    if (type == UIPanelType::GamePanel) continue;
    if (BasePanel* p = game.run()->game.ui.FindPanel(type); p && p->entered()) {
      p->OnExit();
      closed = true;
    }
  }
  if (closed) game.RunFrames(1);
}

// The pixels of the frame just run, as a window would get them.
void Compose(boot::HeadlessGame& game) {
  game.front().renderer()->ComposeIfStale();
  SDL_RenderFlush(game.front().sdlRenderer());
}

void ComposedFrame(boot::HeadlessGame& game) {
  game.RunFrames(1);
  Compose(game);
}

void SetBobbing(bool on) {
  auto* canvas = engine::Engine::Get().FindRoot("Canvas");
  if (!canvas) return;
  for (Floating* f : canvas->GetComponentsInChildren<Floating>(true)) f->SetEnabled(on);
}

__attribute__((noinline)) void ComposedCatFrames(boot::HeadlessGame& game, int n) {
  for (int i = 0; i < n; ++i) ComposedFrame(game);
}

} // namespace

int main(int argc, char** argv) {
  int callgrindFrames = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--callgrind-frames")) callgrindFrames = std::atoi(argv[i + 1]);

  benchgame::BootedGame booted("main");
  boot::HeadlessGame& game = booted.game();
  GamePanel* main = booted.main;
  GameManager* gm = booted.gm;
  auto run = [&](const std::string& script) { booted.Run(script); };
  auto none = [] {};
  auto toMain = [&] { BackToMainScreen(game); };

  // Warm the text and picture caches the way a player's first taps do.
  for (int i = 0; i < 50; ++i) {
    run("tap GamePanel.goBtn\n");
    Compose(game);
  }
  BackToMainScreen(game);
  game.RunFrames(120);
  Compose(game);

  if (callgrindFrames > 0) {
    SetBobbing(false);
    for (int i = 0; i < 30; ++i) ComposedFrame(game);
    ComposedCatFrames(game, callgrindFrames);
    return 0;
  }

  Print("pray tap: OnClickGo (store writes, widget refresh)", Measure(2000, none, [&] { main->OnClickGo(); }),
        "target < 300 us");
  game.RunFrames(120); // the floating texts go back to the pool
  BackToMainScreen(game);
  Compose(game);

  // A player's pace: a tap, then 19 more composed frames before the next one.
  std::vector<double> tapUs, afterUs;
  for (int i = 0; i < 600; ++i) {
    BackToMainScreen(game);
    auto a = Clock::now();
    run("tap GamePanel.goBtn\n");
    Compose(game);
    auto b = Clock::now();
    ComposedFrame(game);
    auto c = Clock::now();
    tapUs.push_back(benchtime::Micros(a, b));
    afterUs.push_back(benchtime::Micros(b, c));
    for (int k = 0; k < 18; ++k) ComposedFrame(game);
  }
  Print("pray tap every 20 frames, driver, its frame composed", benchtime::Summarise(tapUs));
  Print("  the composed frame after that tap", benchtime::Summarise(afterUs));

  game.RunFrames(120);
  BackToMainScreen(game);
  Compose(game);
  Print("composed frame at rest (cat and bobbing buttons)", Measure(600, none, [&] { ComposedFrame(game); }));
  SetBobbing(false);
  Print("composed frame where only the cat moves", Measure(600, none, [&] { ComposedFrame(game); }));
  SetBobbing(true);
  game.run()->game.ui.PushPanel(UIPanelType::ReadyPanel);
  for (int i = 0; i < 60; ++i) ComposedFrame(game);
  Print("composed frame with the ready notice open", Measure(600, none, [&] { ComposedFrame(game); }));
  BackToMainScreen(game);
  Print("frame alone, not composed (the cat animates)", Measure(600, none, [&] { game.RunFrames(1); }));

  // Red bags: plenty waiting; each is opened, its award shown and closed, its title lit in the row.
  gm->game().progression.CurRedBagCnt = 100000;
  PlayerStore::SaveIntData(StoreKeys::RedBag, gm->game().progression.CurRedBagCnt);
  main->UpdateRedBag();
  auto openAndClose = [&] {
    main->OnClickRedBag();
    if (BasePanel* award = game.run()->game.ui.FindPanel(UIPanelType::GetBlessNamePanel)) award->OnExit();
  };
  Print("red bag: OnClickRedBag, award panel, close, row lit", Measure(1000, toMain, openAndClose), "target < 2 ms");
  Print("red bag through the driver, two taps with their frames",
        Measure(300, toMain, [&] { run("tap GamePanel.redBag\ntap GetBlessNamePanel.closeBtn\n"); }));
  return 0;
}
