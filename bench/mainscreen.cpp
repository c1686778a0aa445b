// Main screen timings on the whole game booted headless (540x960 frame, the game's own scene and art):
//  - one pray tap: OnClickGo with its store writes and the refresh of the screen's widgets, median and p99;
//  - the same tap through the driver (`tap GamePanel.goBtn`: press, release, and the frame that draws it);
//  - a red bag opened through the award panel and closed again (the title lit in the row), called directly
//    and through the driver;
//  - the frame alone while the cat animates and nothing else changes, for comparison.
// Offer screens that the scheduler opens by chance are closed between two measurements, outside the timing.
#include "BootedGame.h"
#include "Timing.h"

#include "app/boot/GameBoot.h"
#include "core/GameManager.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "panels/GamePanel.h"
#include "ui/BasePanel.h"
#include "ui/UIManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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
  std::printf("%-52s median %9.1f us   p99 %9.1f us   %s\n", name, s.median, s.p99, target);
}

// Closes whatever stands above the main screen (an offer the scheduler opened, a tip), so the next tap
// reaches the pray button.
void BackToMainScreen(boot::HeadlessGame& game) {
  bool closed = false;
  for (int t = 0; t < 20; ++t) {
    const auto type = static_cast<UIPanelType>(t);
    if (type == UIPanelType::GamePanel) continue;
    if (BasePanel* p = UIManager::Instance()->FindPanel(type); p && p->entered()) {
      p->OnExit();
      closed = true;
    }
  }
  if (closed) game.RunFrames(1);
}

} // namespace

int main() {
  benchgame::BootedGame booted("main");
  boot::HeadlessGame& game = booted.game();
  GamePanel* main = booted.main;
  GameManager* gm = booted.gm;
  auto run = [&](const std::string& script) { booted.Run(script); };
  auto none = [] {};
  auto toMain = [&] { BackToMainScreen(game); };

  // Warm the text and picture caches the way a player's first taps do.
  for (int i = 0; i < 50; ++i)
    run("tap GamePanel.goBtn\n");
  BackToMainScreen(game);

  Print("pray tap: OnClickGo (store writes, widget refresh)", Measure(2000, none, [&] { main->OnClickGo(); }),
        "target < 300 us");
  game.RunFrames(120); // the floating texts go back to the pool
  BackToMainScreen(game);
  Print("pray tap through the driver, with its frame", Measure(1000, toMain, [&] { run("tap GamePanel.goBtn\n"); }));
  Print("frame alone (the cat animates)", Measure(600, none, [&] { game.RunFrames(1); }));

  // Red bags: plenty waiting; each is opened, its award shown and closed, its title lit in the row.
  gm->CurRedBagCnt = 100000;
  GameManager::SaveIntData(gm->keyRedBag, gm->CurRedBagCnt);
  main->UpdateRedBag();
  auto openAndClose = [&] {
    main->OnClickRedBag();
    if (BasePanel* award = UIManager::Instance()->FindPanel(UIPanelType::GetBlessNamePanel)) award->OnExit();
  };
  Print("red bag: OnClickRedBag, award panel, close, row lit", Measure(1000, toMain, openAndClose), "target < 2 ms");
  Print("red bag through the driver, two taps with their frames",
        Measure(300, toMain, [&] { run("tap GamePanel.redBag\ntap GetBlessNamePanel.closeBtn\n"); }));
  return 0;
}
