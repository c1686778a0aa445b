/*
 * Merges two copies of a player record that both grew from a common base, field by field, by the
 * rule that Rules assigns to each. Counters add up both sides' changes against the base, lists and
 * dictionaries are combined, and some fields simply take one side. Level, held blessings and red
 * bags depend on each other, so Merge settles them together after the other fields, by way of
 * PointsOf and LevelOfPoints. Meet walks the same rules to keep what two records have in common.
 */
#include "core/CloudMerge.h"

#include "config/Config.h"
#include "config/Util.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

namespace cloudmerge {
namespace {

using G = GameUserData;
constexpr int kMaxOwned = 999; // the most of one title the treasure bag counts

int Int(const std::string& text) {
  int n = 0;
  return G::ParseDecimal(text, n) ? n : 0;
}

// Results are computed in 64 bits and saturate here at the 32-bit limits, so the written text
// stays within what an int can hold.
std::string Text(std::int64_t v) {
  v = std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  return std::to_string(v);
}

// The base is counted in both sides, so it is subtracted once: base 10, local 15 and cloud 12 give
// 17, the base plus gains of 5 and 2.
std::int64_t Gain(const std::string& base, const std::string& local, const std::string& cloud) {
  return std::int64_t{Int(local)} + Int(cloud) - Int(base);
}

// A level outside every range, in a gap or past the end, uses the last row's need. The result is
// at least 1, which LevelOfPoints relies on when it divides by it.
int NeedOf(std::int64_t level, const LevelTable& table) {
  if (table.empty()) return 1;
  const LevelRow* row = &table.back();
  for (const auto& r : table)
    if (r.first <= level && level <= r.last) {
      row = &r;
      break;
    }
  return std::max(row->need, 1);
}

// The first level above `level` where the need may change; none past the table's last range.
std::optional<std::int64_t> NextBound(std::int64_t level, const LevelTable& table) {
  std::optional<std::int64_t> next;
  // Both the start of a range and the level after its end count as bounds, because the need can
  // also change on entering a gap between ranges.
  for (const auto& r : table)
    for (std::int64_t b : {std::int64_t{r.first}, std::int64_t{r.last} + 1})
      if (b > level && (!next || b < *next)) next = b;
  return next;
}

std::vector<std::string> Items(const std::string& listText) {
  return Util::ParseStringListText(std::string_view(listText)).value_or(std::vector<std::string>{});
}

// The items a side added to the base: what follows the base's items, or, when the side does not start
// with them, every item beyond the base's (one occurrence less per base item).
std::vector<std::string> NewItems(const std::vector<std::string>& base, std::vector<std::string> side) {
  // The prefix test keeps the added items exactly as they follow the base. Otherwise one match is
  // removed per base item: base a|b with side b|c|a leaves c.
  if (side.size() >= base.size() && std::equal(base.begin(), base.end(), side.begin()))
    return {side.begin() + static_cast<std::ptrdiff_t>(base.size()), side.end()};
  for (const auto& item : base)
    if (auto it = std::find(side.begin(), side.end(), item); it != side.end()) side.erase(it);
  return side;
}

// Whether `side` holds every item of `base` (as many times).
bool HoldsAll(const std::vector<std::string>& base, std::vector<std::string> side) {
  for (const auto& item : base) {
    auto it = std::find(side.begin(), side.end(), item);
    if (it == side.end()) return false;
    // Each match is used up, so a base holding the same item twice needs it twice in the side.
    side.erase(it);
  }
  return true;
}

std::string MergeWishes(const std::string& b, const std::string& l, const std::string& c) {
  // out stays the plain base until both sides' additions are known; only then are they appended,
  // the cloud's first. Base a|b, local a|b|x and cloud a|b|y give a|b|y|x. When both sides added
  // items, base items that one side lost are kept.
  std::vector<std::string> out = Items(b);
  const auto local = Items(l), cloud = Items(c);
  const auto fromCloud = NewItems(out, cloud);
  const auto fromLocal = NewItems(out, local);
  // A side that added nothing leaves the other's list as it is, when that one lost none of the base's.
  if (fromLocal.empty() && HoldsAll(out, cloud)) return Util::ListToText(cloud);
  if (fromCloud.empty() && HoldsAll(out, local)) return Util::ListToText(local);
  out.insert(out.end(), fromCloud.begin(), fromCloud.end());
  out.insert(out.end(), fromLocal.begin(), fromLocal.end());
  return Util::ListToText(out);
}

std::string UniteIds(const std::string& b, const std::string& l, const std::string& c) {
  // Ids keep the order of first appearance: base, then cloud, then local. An id missing from one
  // side stays if another text has it.
  std::vector<std::string> out;
  for (const auto* text : {&b, &c, &l})
    for (auto& id : Items(*text))
      if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
  return Util::ListToText(out);
}

// A pair text that does not decode claims no change: it reads as `fallback`.
IntIntDic Counts(const std::string& text, const IntIntDic& fallback) {
  auto d = Util::TryParseIntIntDictionary(std::string_view(text));
  return d.Malformed() ? fallback : d.value;
}

std::string MergeCounts(const std::string& b, const std::string& l, const std::string& c) {
  // The base is decoded first because it is the fallback for both sides. A broken cloud text then
  // equals the base and cancels out of the sum, leaving the local counts.
  const IntIntDic base = Counts(b, {});
  const IntIntDic local = Counts(l, base), cloud = Counts(c, base);
  auto at = [](const IntIntDic& d, int id) {
    const int* v = d.Find(id);
    return v ? *v : 0;
  };
  IntIntDic out;
  for (const auto* d : {&base, &cloud, &local})
    for (const auto& [id, n] : *d) {
      if (out.ContainsKey(id)) continue;
      // Counts spent on either side are subtracted as well: base 5, local 3 and cloud 6 give 4.
      const std::int64_t sum = std::int64_t{at(local, id)} + at(cloud, id) - at(base, id);
      // A title spent to nothing goes, unless this device still lists it.
      if (sum > 0 || local.ContainsKey(id)) out.Set(id, static_cast<int>(std::clamp<std::int64_t>(sum, 0, kMaxOwned)));
    }
  return Util::DicToText(out);
}

// 0 means the time was never set, so it must not win as the smaller value.
int EarlierTime(int a, int b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

} // namespace

LevelTable LevelTableOf(const std::vector<std::shared_ptr<const LevelConfig>>& rows) {
  LevelTable out;
  for (const auto& row : rows) {
    if (!row) continue;
    // Non-numeric pieces are dropped by the parser, so a row enters the table only when exactly
    // two integers remain as its first and last level.
    const auto range = Util::ParseStringToIntList(row->LevelRange);
    if (range.size() == 2) out.push_back({range[0], range[1], row->ClickCnt});
  }
  return out;
}

// Total points behind a level: the needs of all levels below it plus the held rest. It steps from
// bound to bound instead of level by level. With need 5 for levels 1-10 and 10 for 11-20, level 13
// holding 4 is 10 * 5 + 2 * 10 + 4 = 74.
std::int64_t PointsOf(int level, int held, const LevelTable& table) {
  std::int64_t points = held;
  for (std::int64_t cur = 1; cur < level;) {
    const std::int64_t end = std::min<std::int64_t>(NextBound(cur, table).value_or(level), level);
    points += (end - cur) * NeedOf(cur, table);
    cur = end;
  }
  return points;
}

// The reverse of PointsOf. With the same table, 74 points pay 50 for levels 1-10, and the
// remaining 24 at need 10 give two more levels: level 13 holding 4.
LevelAndHeld LevelOfPoints(std::int64_t points, const LevelTable& table) {
  constexpr std::int64_t kTop = std::numeric_limits<std::int32_t>::max();
  points = std::max<std::int64_t>(points, 0);
  std::int64_t cur = 1;
  for (;;) {
    const std::int64_t need = NeedOf(cur, table);
    const auto next = NextBound(cur, table);
    if (next && points >= (*next - cur) * need) {
      points -= (*next - cur) * need;
      cur = *next;
      continue;
    }
    // The need is constant from cur up to the next bound, or for good when there is none, so one
    // division finds the level. What the cap on the level leaves over goes into held, which is
    // capped too.
    const std::int64_t level = std::min(cur + points / need, kTop);
    const std::int64_t held = points - (level - cur) * need;
    return {static_cast<int>(level), static_cast<int>(std::min(held, kTop))};
  }
}

// Assigns each listed member its rule, for both Merge and Meet. A member left out would keep the
// local value in Merge and the first record's in Meet.
const std::array<MemberRule, 19>& Rules() {
  static const std::array<MemberRule, 19> rules{{
      {&G::BlessingCnt, Rule::Held},
      {&G::Level, Rule::Points},
      {&G::BlessingContents, Rule::WishList},
      {&G::WishIconInd, Rule::Local},
      {&G::RandomTitles, Rule::TitleRow},
      {&G::UnlcokCats, Rule::Union},
      {&G::UsingCatId, Rule::Local},
      {&G::TrusureBagExp, Rule::Gains},
      {&G::TrusureBagLevel, Rule::Higher},
      {&G::HadTitle, Rule::TitleCounts},
      {&G::ClickReward, Rule::Higher},
      {&G::RedBag, Rule::RedBags},
      {&G::RedBagWish, Rule::Gains},
      {&G::RedBagWishNew, Rule::Flag},
      {&G::ShareCDStartTime, Rule::Later},
      {&G::FirstWishDay, Rule::Earlier},
      {&G::AudioOpen, Rule::Local},
      {&G::BGMOpen, Rule::Local},
      {&G::UserArea, Rule::OnceSet},
  }};
  return rules;
}

GameUserData Merge(const GameUserData& base0, const GameUserData& local, const GameUserData& cloud0,
                   const LevelTable& table, RowWinner rows) {
  G base = base0, cloud = cloud0;
  for (const auto& m : G::Members()) {
    if (!m.isInt) continue;
    // An empty integer must not count as a change from 0. The base is filled from local first,
    // then the cloud from that base, so the order matters: with base and cloud both empty and
    // local 7, all three read 7 and no gain appears.
    if ((base.*m.field).empty()) base.*m.field = local.*m.field;
    if ((cloud.*m.field).empty()) cloud.*m.field = base.*m.field;
  }
  G out = local;
  for (const auto& [field, rule] : Rules()) {
    const std::string &b = base.*field, &l = local.*field, &c = cloud.*field;
    std::string& o = out.*field;
    switch (rule) {
    case Rule::Points:
    case Rule::Held:
    case Rule::RedBags:
      break; // below, together
    case Rule::Gains:
      o = Text(Gain(b, l, c));
      break;
    case Rule::Flag:
      // When both sides set the flag from 0 the sum is 2, and when both clear it from 1 the sum is
      // -1; the clamp brings these back to 1 and 0.
      o = Text(std::clamp<std::int64_t>(Gain(b, l, c), 0, 1));
      break;
    case Rule::WishList:
      o = MergeWishes(b, l, c);
      break;
    case Rule::Union:
      o = UniteIds(b, l, c);
      break;
    case Rule::TitleCounts:
      o = MergeCounts(b, l, c);
      break;
    case Rule::Higher:
      o = Text(std::max(Int(l), Int(c)));
      break;
    case Rule::Earlier:
      o = Text(EarlierTime(Int(l), Int(c)));
      break;
    case Rule::Later:
      o = Text(std::max(Int(l), Int(c)));
      break;
    case Rule::Local:
      o = l;
      break;
    case Rule::OnceSet:
      // The local value stands once it is nonzero; otherwise the cloud's is taken.
      o = Int(l) != 0 ? l : c;
      break;
    case Rule::TitleRow:
      // A side equal to the base made no change, so the other side's text wins. Only when both
      // changed does the caller's choice in rows decide.
      o = l == b ? c : c == b ? l : rows == RowWinner::Cloud ? c : l;
      break;
    }
  }

  // Levels: the points both sides earned add up, worked through the level table; the level is never below
  // the base's plus both sides' level gains, so every red bag opened on either side had its level.
  auto pair = [](const G& r) { return std::pair{Int(r.Level), Int(r.BlessingCnt)}; };
  const auto bp = pair(base), lp = pair(local), cp = pair(cloud);
  // If only one side moved, its level and held count are taken as they are, without a trip through
  // the level table.
  std::pair<int, int> merged = lp == bp ? cp : lp;
  if (lp != bp && cp != bp) {
    const std::int64_t points = PointsOf(lp.first, lp.second, table) + PointsOf(cp.first, cp.second, table) -
                                PointsOf(bp.first, bp.second, table);
    const LevelAndHeld reached = LevelOfPoints(points, table);
    const std::int64_t levelOfBoth = std::int64_t{lp.first} + cp.first - bp.first;
    if (reached.level >= levelOfBoth) {
      merged = {reached.level, reached.held};
    } else {
      // Adding points can fall short of the level gains when needs rise. With need 5 up to level
      // 10 and 10 after it, base level 10 and both sides at 11, nothing held, give 50 + 50 - 45 =
      // 55 points: level 11 holding 5. Both gains ask for level 12, which costs 60, so the result
      // is level 12 with held clamped from -5 to 0.
      const int level = static_cast<int>(std::max<std::int64_t>(levelOfBoth, 1));
      merged = {level, static_cast<int>(std::clamp<std::int64_t>(points - PointsOf(level, 0, table), 0,
                                                                 std::numeric_limits<std::int32_t>::max()))};
    }
  }
  out.Level = Text(merged.first);
  out.BlessingCnt = Text(merged.second);

  // Red bags: one per level gained, less the ones each side opened (its levels gained less its bags gained).
  if (lp == bp && local.RedBag == base.RedBag) {
    // Nothing changed locally, so the cloud's count is taken whole. In the mirrored case out
    // already holds the local count and no branch runs.
    out.RedBag = cloud.RedBag;
  } else if (!(cp == bp && cloud.RedBag == base.RedBag)) {
    // Base level 5 with 2 bags and local level 7 with 1 bag means 2 - (1 - 2) = 3 opened. If the
    // cloud is at level 6 with 3 bags, it opened none, and a merged level of 8 leaves 2 + 3 - 3 =
    // 2.
    const std::int64_t openedL = std::int64_t{lp.first} - bp.first - (Int(local.RedBag) - Int(base.RedBag));
    const std::int64_t openedC = std::int64_t{cp.first} - bp.first - (Int(cloud.RedBag) - Int(base.RedBag));
    out.RedBag = Text(std::max<std::int64_t>(
        0, Int(base.RedBag) + std::int64_t{merged.first} - bp.first - openedL - openedC));
  }
  return out;
}

// Keeps what both records hold: the smaller number, the shared items, the lower progress. Starting
// from a copy of a means that the Local and OnceSet members stay as a has them.
GameUserData Meet(const GameUserData& a, const GameUserData& b, const LevelTable& table) {
  G out = a;
  for (const auto& [field, rule] : Rules()) {
    const std::string &x = a.*field, &y = b.*field;
    std::string& o = out.*field;
    switch (rule) {
    case Rule::Points:
    case Rule::Held:
      // Level and held count run this same comparison, so both come from the same record and
      // remain a matching pair; a tie keeps a's.
      if (PointsOf(Int(b.Level), Int(b.BlessingCnt), table) < PointsOf(Int(a.Level), Int(a.BlessingCnt), table))
        o = y;
      break;
    case Rule::RedBags:
    case Rule::Gains:
    case Rule::Flag:
    case Rule::Higher:
    case Rule::Earlier:
    case Rule::Later:
      // Unlike in Merge, an unset time of 0 wins here.
      o = Text(std::min(Int(x), Int(y)));
      break;
    case Rule::WishList: {
      std::vector<std::string> both, ys = Items(y);
      for (auto& item : Items(x))
        if (auto it = std::find(ys.begin(), ys.end(), item); it != ys.end()) {
          // Using up the match keeps a repeated wish only as often as both records hold it. The
          // order is that of a.
          ys.erase(it);
          both.push_back(std::move(item));
        }
      o = Util::ListToText(both);
      break;
    }
    case Rule::Union: {
      std::vector<std::string> both;
      const auto ys = Items(y);
      for (auto& id : Items(x))
        if (std::find(ys.begin(), ys.end(), id) != ys.end()) both.push_back(std::move(id));
      o = Util::ListToText(both);
      break;
    }
    case Rule::TitleCounts: {
      // A text that does not decode reads as empty here, so no title counts as shared.
      const IntIntDic xs = Counts(x, {}), ys = Counts(y, {});
      IntIntDic both;
      for (const auto& [id, n] : xs)
        if (const int* other = ys.Find(id)) both.Set(id, std::min(n, *other));
      o = Util::DicToText(both);
      break;
    }
    case Rule::TitleRow:
      // Two different rows have no common part, so the field becomes empty.
      o = x == y ? x : std::string();
      break;
    case Rule::Local:
    case Rule::OnceSet:
      break;
    }
  }
  return out;
}

GameUserData FreshRecord() {
  G r;
  // Integer members start as "0" rather than empty, since Merge treats an empty integer as unknown
  // and fills it from another record.
  for (const auto& m : G::Members()) r.*m.field = m.isInt ? "0" : "";
  r.Level = r.UsingCatId = r.ClickReward = r.AudioOpen = r.BGMOpen = "1";
  return r;
}

bool HoldsWishesAdded(const GameUserData& base, const GameUserData& side, const GameUserData& other) {
  const auto added = NewItems(Items(base.BlessingContents), Items(side.BlessingContents));
  // A side that added nothing answers false, even though HoldsAll would be true for an empty list.
  return !added.empty() && HoldsAll(added, Items(other.BlessingContents));
}

// A blank list text counts as 0 wishes, but empty items between separators are counted.
int WishCount(const GameUserData& record) { return static_cast<int>(Items(record.BlessingContents).size()); }

} // namespace cloudmerge
