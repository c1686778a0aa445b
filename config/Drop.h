#pragma once
// Draws the rows of a drop: a DropConfig row picks, by weight, a drop group and how many rows to award;
// fixed rows of the group are awarded first, the rest by weighted random passes.
//
// Messages (error log):
//   "需求随机数量大于组数所含随机id....."      the pool ran out while rows were owed (answers the rows so far)
//   "掉落配置出错！！ 进入死循环 :" + id         1001 passes without reaching the count (answers none)
#include "config/Config.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Drop {
public:
  using Rows = std::vector<std::shared_ptr<const DropGroupConfig>>;
  static constexpr int MaxPasses = 1001;

  // The rows awarded by DropConfig id, in award order; empty for id 0; none when the draw fails
  // (missing row, no entry chosen, count 0 or less, pass limit).
  static std::optional<Rows> RandomDropGroup(int id);
  // maxCnt rows picked uniformly without repetition (weights ignored); maxCnt is capped at the list's length.
  static Rows GetRandom(const Rows& configs, int maxCnt);
  // Drop icons have no path.
  static std::string GetDropIconPath(const DropGroupConfig& config);
};
