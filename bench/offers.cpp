// The offer scheduler's share of a pray tap, on the whole game booted headless: 10,000 taps through
// OnClickGo, every other one with the scheduler rolling the blessing offer (a chance of 0, so that every tap
// rolls, formats its debug line and never opens the offer) and every other one without a scheduler at all.
// Interleaved, so both see the same store, caches and levels. Prints median and p99 of each and the
// scheduler's share of the median; then the roll alone.
#include "BootedGame.h"
#include "Timing.h"

#include "ads/AdEffect.h"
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
#include <memory>
#include <string>
#include <vector>

namespace {

using benchtime::Clock;
constexpr int kTaps = 10000;

using benchtime::Stats;
using benchtime::Summarise;

void Print(const char* name, Stats s) { std::printf("%-46s median %8.2f us   p99 %8.2f us\n", name, s.median, s.p99); }

} // namespace

int main() {
  benchgame::BootedGame booted("offers");
  GamePanel* main = booted.main;
  GameManager* gm = booted.gm;
  AdEffect* ads = gm->game().adEffect;
  if (!ads || !ads->clickBlessCfg) benchgame::BootedGame::Fail("no scheduler");

  // The blessing row with a chance of 0 and nothing blocking: every roll is made and fails.
  auto row = std::make_shared<AdConfig>(*ads->clickBlessCfg);
  row->Ratio = 0;
  ads->clickBlessCfg = row;
  ads->clickBlessRatio = 0;
  ads->Of(AdEffect::OfferType::Bless).cd = ads->isBlessExist = ads->Of(AdEffect::OfferType::Bless).cd2 = false;

  std::vector<double> with, without;
  with.reserve(kTaps / 2);
  without.reserve(kTaps / 2);
  for (int i = 0; i < kTaps; ++i) {
    const bool rolling = i % 2 == 0;
    gm->game().adEffect = rolling ? ads : nullptr;
    ads->Of(AdEffect::OfferType::Bless).cd2 = false; // a quiet period drawn at start would end the rolls otherwise
    const auto a = Clock::now();
    main->OnClickGo();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - a).count();
    (rolling ? with : without).push_back(us);
    engine::Engine::Get().Frame(1.0f / 60); // the floating texts go back to the pool
  }
  gm->game().adEffect = ads;
  const Stats w = Summarise(with), wo = Summarise(without);
  Print("pray tap, scheduler rolling", w);
  Print("pray tap, no scheduler", wo);
  std::printf("scheduler's share of the median tap: %+.1f %%   (target under 10 %%)\n",
              100.0 * (w.median - wo.median) / wo.median);

  std::vector<double> roll;
  roll.reserve(kTaps);
  for (int i = 0; i < kTaps; ++i) {
    ads->Of(AdEffect::OfferType::Bless).cd2 = false;
    const auto a = Clock::now();
    ads->OnClickBless();
    roll.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
  Print("the roll alone (OnClickBless)", Summarise(roll));
  const BasePanel* offer = gm->game().ui.FindPanel(UIPanelType::BlessAdPanel);
  if (ads->clickBlessRatio != 0 || (offer && offer->visible()))
    std::fprintf(stderr, "warning: the blessing offer opened during the run; the figures include it\n");
  return 0;
}
