// Loading and checking the ten designer tables, as the game start does.
#include "config/ConfigLoader.h"
#include "config/Drop.h"
#include "config/TableChecker.h"
#include "config/Util.h"
#include "engine/Random.h"
#include "engine/Resources.h"

#include <benchmark/benchmark.h>

namespace {

void LoadAndCheckAllTables(benchmark::State& state) {
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  for (auto _ : state) {
    // Clearing inside the loop makes every iteration load the tables again; outside it, only the
    // first would.
    ConfigLoader::Clear();
    auto violations = TableChecker::CheckAll();
    // Timings over refused tables would mean nothing, so the run is reported as an error with the
    // violations as its text.
    if (!violations.empty()) state.SkipWithError(TableChecker::FormatReport(violations).c_str());
    benchmark::DoNotOptimize(violations);
  }
}
BENCHMARK(LoadAndCheckAllTables)->Unit(benchmark::kMillisecond);

void LookupOneRow(benchmark::State& state) {
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  ConfigLoader::Clear();
  // The ids cycle through 1 to 30: 0 gives 1, 29 gives 30, 30 gives 1 again.
  int id = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(ConfigLoader::GetConfig<TitleConfig>(id++ % 30 + 1));
}
BENCHMARK(LookupOneRow);

// Walking the whole title table, as the screens and the title lookups do.
void WholeTitleTable(benchmark::State& state) {
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  ConfigLoader::Clear();
  for (auto _ : state) {
    auto titles = ConfigLoader::GetConfigsList<TitleConfig>();
    int sum = 0;
    for (const auto& t : *titles) sum += t->id;
    // Using the sum keeps the compiler from dropping the walk.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(WholeTitleTable);

void RedBagDraw(benchmark::State& state) {
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  ConfigLoader::Clear();
  // A fixed seed gives every run the same sequence of draws.
  engine::Random::Seed(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(Drop::RandomDropGroup(static_cast<int>(state.range(0))));
}
// Registers two benchmarks, for drop groups 1 and 4, read through state.range(0).
BENCHMARK(RedBagDraw)->Arg(1)->Arg(4);

void DecodeStoredTitles(benchmark::State& state) {
  // Built before the loop, so only the parsing is timed. The text runs 1,7|2,14| and so on to
  // 30,210, with no bar at either end.
  std::string text;
  for (int id = 1; id <= 30; ++id) {
    if (id > 1) text += '|';
    text += std::to_string(id);
    text += ',';
    text += std::to_string(id * 7);
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(Util::TryParseIntIntDictionary(std::string_view(text)));
}
BENCHMARK(DecodeStoredTitles);

} // namespace

BENCHMARK_MAIN();
