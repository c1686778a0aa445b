// A long session on the whole game booted headless, every frame composed as a window would compose it:
//  - the first opening of each panel, composed (its pictures made then), and a later opening for comparison;
//    with --picture-cache DIR the rasterised art is kept in DIR and read back after the first frame, as the
//    program does (run twice with the same DIR: the second run is the one with a warm cache);
//  - resident memory at the first main screen, and after 1,000 pray taps at a player's pace with every panel
//    opened and closed 10 times in between; the ratio of the two (target at most 1.3) and the peak; and again
//    after 12 s more on the main screen.
#include "BootedGame.h"
#include "Timing.h"

#include "engine/headless/HeadlessFront.h"
#include "engine/sdl/RasterCache.h"
#include "engine/sdl/Renderer.h"
#include "engine/sdl/TextureCache.h"
#include "ui/BasePanel.h"
#include "ui/UIManager.h"
#include "ui/UIPanelType.h"

#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// VmRSS or VmHWM of this process, in MB.
double StatusMb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  engine::sdl::RasterCache::Get().Flush();
  return 0;
}

// The renderer's texture cache, in MB.
double CacheMb(boot::HeadlessGame& game) {
  return static_cast<double>(game.front().renderer()->cache().bytes()) / 1048576.0;
}

void Compose(boot::HeadlessGame& game) {
  game.front().renderer()->ComposeIfStale();
  SDL_RenderFlush(game.front().sdlRenderer());
}

void Frames(boot::HeadlessGame& game, int n) {
  for (int i = 0; i < n; ++i) {
    game.RunFrames(1);
    Compose(game);
  }
}

void CloseAllButMain(boot::HeadlessGame& game) {
  bool closed = false;
  for (int t = 0; t < kUIPanelTypeCount; ++t) {
    auto type = static_cast<UIPanelType>(t);
    if (type == UIPanelType::GamePanel) continue;
    if (BasePanel* p = game.run()->game.ui.FindPanel(type); p && p->entered()) {
      p->OnExit();
      closed = true;
    }
  }
  if (closed) Frames(game, 1);
}

// Opens a panel and composes the frame that shows it; answers the milliseconds that took.
double Open(boot::HeadlessGame& game, UIPanelType type) {
  auto a = benchtime::Clock::now();
  game.run()->game.ui.PushPanel(type);
  game.RunFrames(1);
  Compose(game);
  return benchtime::Micros(a, benchtime::Clock::now()) / 1000;
}

} // namespace

int main(int argc, char** argv) {
  std::string cacheDir;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--picture-cache") cacheDir = argv[i + 1];
  if (!cacheDir.empty()) engine::sdl::RasterCache::Get().SetDirectory(cacheDir);
  benchgame::BootedGame booted("session");
  boot::HeadlessGame& game = booted.game();
  Frames(game, 2);
  if (!cacheDir.empty()) {
    // The player looks at the main screen for a moment while the worker reads the art back.
    engine::sdl::RasterCache::Get().Prefetch(16u << 20);
    engine::sdl::RasterCache::Get().Flush();
  }
  double rssMain = StatusMb("VmRSS:");
  double cacheMain = CacheMb(game);

  std::vector<UIPanelType> panels;
  for (int t = 0; t < kUIPanelTypeCount; ++t)
    if (auto type = static_cast<UIPanelType>(t); type != UIPanelType::GamePanel) panels.push_back(type);

  std::printf("first and second opening of each panel, composed (target: the first within 16.7 ms)\n");
  std::vector<double> firsts;
  for (UIPanelType type : panels) {
    double first = Open(game, type);
    Frames(game, 30);
    CloseAllButMain(game);
    Frames(game, 30);
    double second = Open(game, type);
    Frames(game, 5);
    CloseAllButMain(game);
    firsts.push_back(first);
    std::printf("  %-20s first %7.2f ms   second %7.2f ms\n", std::string(UIPanelTypeName(type)).c_str(), first, second);
  }
  benchtime::Stats fs = benchtime::Summarise(firsts);
  std::printf("first openings: median %.2f ms, slowest %.2f ms\n", fs.median, fs.max);

  // 1,000 taps, one every 6 frames; every 5 taps the next panel opens for 10 frames and closes, so that each
  // of the 19 panels opens 10 times.
  int opened = 0;
  for (int tap = 0; tap < 1000; ++tap) {
    CloseAllButMain(game);
    booted.Run("tap GamePanel.goBtn\n");
    Compose(game);
    Frames(game, 5);
    if (tap % 5 == 4 && opened < 10 * static_cast<int>(panels.size())) {
      Open(game, panels[static_cast<size_t>(opened) % panels.size()]);
      ++opened;
      Frames(game, 10);
      CloseAllButMain(game);
    }
  }
  Frames(game, 60);
  double rssEnd = StatusMb("VmRSS:");
  std::printf("resident memory at the first main screen: %.1f MB\n", rssMain);
  std::printf("after 1,000 taps and %d panel openings: %.1f MB = %.2f x (target <= 1.3), peak %.1f MB\n", opened,
              rssEnd, rssEnd / rssMain, StatusMb("VmHWM:"));
  std::printf("texture cache: %.1f MB at the first main screen, %.1f MB at the end\n", cacheMain, CacheMb(game));
  // Twelve seconds more on the main screen: the last panels' pictures have aged out.
  Frames(game, 720);
  double rssRest = StatusMb("VmRSS:");
  std::printf("after 12 s more on the main screen: %.1f MB = %.2f x, texture cache %.1f MB\n", rssRest,
              rssRest / rssMain, CacheMb(game));
  engine::sdl::RasterCache::Get().Flush();
  return 0;
}
