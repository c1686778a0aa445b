#pragma once
// The three-way merge of the cloud save: what this device did since the record both sides last agreed on
// (the base), what the cloud took from other devices since, and one record holding both. Pure functions
// over records and the level table; the store is not touched.
//
// Every member has one rule (Rules()); a member that only one side changed takes that side's value.
#include "core/GameUserData.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct LevelConfig;

namespace cloudmerge {

// One row of the level table: the levels first..last need `need` blessing points each. A level in no row
// needs the last row's amount, as the game reads the table.
struct LevelRow {
  int first = 1, last = 1, need = 1;
};
using LevelTable = std::vector<LevelRow>;
// The rows of the game's table whose range reads as two numbers, in table order.
LevelTable LevelTableOf(const std::vector<std::shared_ptr<const LevelConfig>>& rows);

// Blessing points earned from level 1 on: the needs of the levels passed, plus the points held now.
std::int64_t PointsOf(int level, int held, const LevelTable& table);
// The level and held points that many points reach from level 1.
struct LevelAndHeld {
  int level = 1, held = 0;
};
LevelAndHeld LevelOfPoints(std::int64_t points, const LevelTable& table);

enum class Rule {
  Points,      // Level with BlessingCnt: both sides' points add, and never fewer levels than both gained
  Held,        // BlessingCnt, merged with Level
  RedBags,     // red bags waiting: one per level gained, less the ones each side opened
  Gains,       // a counter: both sides' gains (or spendings) over the base add
  Flag,        // a 0/1 mark set by gains: as Gains, kept to 0 or 1
  WishList,    // the base's wishes, then the cloud's new ones, then this device's new ones
  Union,       // a list of ids: every id either side holds, the base's order first
  TitleCounts, // title id -> owned count: gains add per title
  Higher,      // the higher value
  Earlier,     // the earlier time; 0 is no time
  Later,       // the later time
  Local,       // a choice of the player on this device
  OnceSet,     // this device's value once it is set (not 0), else the cloud's
  TitleRow,    // the row of random titles: the later writer's (see Merge)
};

struct MemberRule {
  std::string GameUserData::*field;
  Rule rule;
};
// The rule of every member, in the record's order.
const std::array<MemberRule, 19>& Rules();

// Whose title row a merge keeps when both sides changed it.
enum class RowWinner { Cloud, Local };

// The merge. An int member that is empty holds no value: an empty base member reads as the local one, an
// empty cloud member as the base's. The title row of both sides changed goes to `rows`: by default the
// cloud's, which holds a write made after the base while this device's changes were written nowhere yet;
// the lit titles of the other row stay counted in HadTitle either way.
GameUserData Merge(const GameUserData& base, const GameUserData& local, const GameUserData& cloud,
                   const LevelTable& table, RowWinner rows = RowWinner::Cloud);

// A base for two records of unknown common history: what both surely hold (the lower counter, the common
// wishes, the common ids). Merging over it gives each counter the larger side and counts nothing twice.
GameUserData Meet(const GameUserData& a, const GameUserData& b, const LevelTable& table);

// The record of a fresh start before anything was played.
GameUserData FreshRecord();

// Whether `other` holds every wish that `side` added to `base`, and `side` added at least one.
bool HoldsWishesAdded(const GameUserData& base, const GameUserData& side, const GameUserData& other);

// The number of wishes written in a record's wish list.
int WishCount(const GameUserData& record);

} // namespace cloudmerge
