// Core timings: the store side of one pray tap (AddBlessingCnt with its writes) against one plain prepared
// SQLite upsert on a second file with the same pragmas, interleaved in the same run; and one red bag's title
// award (GetTitle) with the panel push left out. Prints median, p99 and max in microseconds.
#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "tests/support/FakeServices.h"

#include "RawStore.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using benchtime::Clock;
using benchtime::Micros;
using benchtime::Stats;
using benchtime::Summarise;
constexpr int kTaps = 20000;
constexpr int kTitles = 5000;

void Print(const char* name, const Stats& s) {
  std::printf("%-40s median %8.2f us   p99 %8.2f us   max %9.2f us\n", name, s.median, s.p99, s.max);
}

} // namespace

int main() {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/bench-core-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  // The designer data names art that may be missing here; only the timings matter.
  engine::Debug::SetLevel(engine::LogLevel::Off);
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  std::string error;
  if (!engine::PlayerPrefs::Open(dir + "/store", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  fs::create_directories(dir + "/raw");
  benchtime::RawStore raw(dir + "/raw/raw.sqlite", false);
  engine::Random::Seed(7);
  NoScreens screens;
  Game game; // the bench's run
  game.services = {.screens = &screens};

  auto* gm = engine::GameObject::Create("GameManager", nullptr, &game)->AddComponent<GameManager>();
  if (!game.startError.empty()) {
    std::fprintf(stderr, "the tables were refused:\n%s\n", game.startError.c_str());
    return 1;
  }

  for (int i = 0; i < 500; ++i) {
    gm->game().progression.AddBlessingCnt(1);
    raw.Set("BlessingCnt", i);
  }

  // An ordinary tap stores one key; a tap that gains a level stores three in one transaction.
  std::vector<double> tap, levelUp, rawSet, rawThree;
  tap.reserve(kTaps);
  rawSet.reserve(kTaps);
  for (int i = 0; i < kTaps; ++i) {
    // A tap adds one blessing; every tenth brings the count to the level's need.
    const int add = i % 10 == 9 ? gm->game().progression.CurNeedExp - gm->game().progression.CurClickCnt : 1;
    auto t0 = Clock::now();
    raw.Set("BlessingCnt", i);
    auto t1 = Clock::now();
    const bool gained = gm->game().progression.AddBlessingCnt(add);
    auto t2 = Clock::now();
    rawSet.push_back(Micros(t0, t1));
    (gained ? levelUp : tap).push_back(Micros(t1, t2));
    if (gained) {
      auto t3 = Clock::now();
      // What a level-up stores, as plain SQLite: three keys in one transaction.
      raw.Begin();
      raw.Set("Level", i);
      raw.Set("RedBag", i);
      raw.Set("BlessingCnt", i);
      raw.Commit();
      rawThree.push_back(Micros(t3, Clock::now()));
    }
    if (i % 600 == 599) engine::PlayerPrefs::Idle(); // the frame loop's quiet moments
  }

  std::vector<double> title;
  title.reserve(kTitles);
  for (int i = 0; i < kTitles; ++i) {
    if (i % 4 == 0) gm->game().progression.SetRandomTitle();
    auto t0 = Clock::now();
    gm->game().progression.GetTitle();
    auto t1 = Clock::now();
    title.push_back(Micros(t0, t1));
    if (i % 600 == 599) engine::PlayerPrefs::Idle();
  }

  const Stats rs = Summarise(rawSet), ts = Summarise(tap), ls = Summarise(levelUp), gs = Summarise(title),
              r3 = Summarise(rawThree);
  std::printf("%d taps (%zu of them gain a level), %d red bags\n", kTaps, levelUp.size(), kTitles);
  Print("raw SQLite upsert", rs);
  Print("raw three upserts in one transaction", r3);
  Print("AddBlessingCnt, ordinary tap", ts);
  Print("AddBlessingCnt, tap gaining a level", ls);
  Print("GetTitle (no panel)", gs);
  std::printf("ratio tap/raw         median %.2fx   p99 %.2fx\n", ts.median / rs.median, ts.p99 / rs.p99);
  std::printf("ratio level-up/raw    median %.2fx   p99 %.2fx\n", ls.median / rs.median, ls.p99 / rs.p99);
  std::printf("ratio level-up/raw three in one transaction   median %.2fx   p99 %.2fx\n", ls.median / r3.median,
              ls.p99 / r3.p99);
  const bool ok = ts.median <= 2 * rs.median && ts.p99 <= 2 * rs.p99 && ls.median <= 2 * rs.median && gs.median < 20;
  std::printf("targets (tap median and p99 <= 2x raw, level-up median <= 2x raw, GetTitle median < 20 us): %s\n",
              ok ? "met" : "MISSED");

  engine::Engine::Reset();
  engine::PlayerPrefs::Close();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
