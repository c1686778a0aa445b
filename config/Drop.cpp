/*
 * Turns a drop id into awarded rows: one entry is chosen from the DropConfig text, the rows of its
 * group are copied into a working pool, and a fixed pass followed by weighted passes moves rows to
 * the result until the count reaches zero. Both phases share the count and the pool, so what the
 * first takes limits what the second can give. GetRandom is independent of this and draws evenly
 * from a list the caller supplies.
 */
#include "config/Drop.h"

#include "config/ConfigLoader.h"
#include "config/Util.h"
#include "engine/Log.h"
#include "engine/Random.h"

#include <algorithm>
#include <limits>

namespace {

constexpr const char* kPoolExhausted = "需求随机数量大于组数所含随机id.....";

int RandomBelow(long long total) {
  // A pool whose weights add up to nothing yields 0 without a draw; larger totals are capped at
  // the int maximum before the narrowing cast.
  if (total <= 0) return 0;
  return engine::Random::Range(0, static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max())));
}

} // namespace

std::optional<Drop::Rows> Drop::RandomDropGroup(int id) {
  if (id == 0) return Rows{};
  auto drop = ConfigLoader::GetConfig<DropConfig>(id);
  if (!drop) return std::nullopt;
  auto entry = Util::ReturnStringToIntList(drop->DorpGroupString);
  if (!entry) return std::nullopt;
  int count = (*entry)[0];
  int group = (*entry)[1];

  auto all = ConfigLoader::GetConfigsList<DropGroupConfig>();
  if (!all) return std::nullopt;
  Rows pool;
  for (const auto& row : *all)
    if (row->groupId == group) pool.push_back(row);

  Rows result;
  // Fixed rows first, in table order. A fixed row that is put back also takes part in the random passes.
  for (long i = 0; i < static_cast<long>(pool.size()); ++i) {
    // The copied shared pointer keeps the row usable after the erase below removes its pool slot.
    const auto row = pool[static_cast<std::size_t>(i)];
    if (!row->isFixed) continue;
    result.push_back(row);
    if (--count == 0) return result;
    if (!row->isBack) {
      pool.erase(pool.begin() + i);
      if (pool.empty()) {
        engine::Debug::LogError(kPoolExhausted);
        return result;
      }
      // The next row has slid into slot i, so stepping back keeps the loop from skipping it.
      --i;
    }
  }

  long long total = 0;
  for (const auto& row : pool) total += row->dropWeight;
  for (int passes = 0;;) {
    if (count <= 0) return std::nullopt;
    long long r = RandomBelow(total);
    // The walk goes on after an award with the same r, so one pass can award several rows.
    for (long j = 0; j < static_cast<long>(pool.size()); ++j) {
      const auto row = pool[static_cast<std::size_t>(j)];
      long long w = row->dropWeight;
      // With weights 10, 30, 20 and r = 25, the first row is passed (r becomes 15), the second is
      // awarded since 15 < 30, and the third too if rows are still owed, since 15 < 20.
      if (r >= w) {
        r -= w;
        continue;
      }
      result.push_back(row);
      if (--count == 0) return result;
      if (!row->isBack) {
        pool.erase(pool.begin() + j);
        if (pool.empty()) {
          engine::Debug::LogError(kPoolExhausted);
          return result;
        }
        // The smaller total applies from the next pass on; r is not drawn again within this one.
        total -= w;
        --j;
      }
    }
    if (++passes == MaxPasses) {
      engine::Debug::LogError("掉落配置出错！！ 进入死循环 :" + std::to_string(id));
      return std::nullopt;
    }
  }
}

Drop::Rows Drop::GetRandom(const Rows& configs, int maxCnt) {
  std::vector<std::size_t> indexes(configs.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
  Rows result;
  int n = std::clamp(maxCnt, 0, static_cast<int>(configs.size()));
  for (int k = 0; k < n; ++k) {
    int at = engine::Random::Range(0, static_cast<int>(indexes.size()));
    result.push_back(configs[indexes[static_cast<std::size_t>(at)]]);
    // Removing the used index, not the row, prevents repeats and leaves the caller's list
    // untouched.
    indexes.erase(indexes.begin() + at);
  }
  return result;
}

std::string Drop::GetDropIconPath(const DropGroupConfig&) { return std::string(); }
