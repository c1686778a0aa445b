// The three-way merge of the cloud save, member by member from its one table, and the record's invariants
// (levels against points, red bags against levels, wishes and the score) after every merge.
#include "core/CloudMerge.h"

#include "protocol/Record.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace {

using cloudmerge::LevelTable;
using cloudmerge::Rule;

// Levels 1-2 need 10 points, 3-4 need 20, from 5 on 40 (the last row serves beyond its range).
const LevelTable kTable{{1, 2, 10}, {3, 4, 20}, {5, 9, 40}};

// Text that ParseDecimal refuses counts as 0, so the sums below also take members that hold no
// number.
int Num(const std::string& t) {
  int n = 0;
  return GameUserData::ParseDecimal(t, n) ? n : 0;
}

// Starts from a fresh record and overwrites the members named in the map. A name that matches no
// member is dropped without a word, so a misspelt key leaves the fresh value in place.
GameUserData With(const std::map<std::string, std::string>& values) {
  GameUserData r = cloudmerge::FreshRecord();
  for (const auto& m : GameUserData::Members())
    if (auto it = values.find(m.name); it != values.end()) r.*m.field = it->second;
  return r;
}

// Finds the table row by comparing pointers to members, which gives a case its readable name for
// the trace. A field outside the table throws rather than returning a dangling reference.
const GameUserData::Member& MemberOf(std::string GameUserData::*field) {
  for (const auto& m : GameUserData::Members())
    if (m.field == field) return m;
  throw std::logic_error("no such member");
}

// The invariants every merge keeps, whatever the sides did.
void ExpectInvariants(const GameUserData& b, const GameUserData& l, const GameUserData& c, const GameUserData& m) {
  EXPECT_EQ(protocol::CheckRecord(nlohmann::json::parse(m.ToJson())), "");
  const int level = Num(m.Level);
  EXPECT_GE(level, 1);
  EXPECT_GE(Num(m.BlessingCnt), 0);
  // Never fewer levels than both sides gained, never fewer points than both earned.
  EXPECT_GE(level, Num(l.Level) + Num(c.Level) - Num(b.Level));
  // Puts level and held points on one scale: in kTable, level 3 holding 5 is 10 + 10 + 5 = 25.
  auto points = [](const GameUserData& r) { return cloudmerge::PointsOf(Num(r.Level), Num(r.BlessingCnt), kTable); };
  // The bound is a minimum, as the level rule can lift the result above the sum. From level 2 with
  // 0, sides at 25 and 40 points give 25 + 40 - 10 = 55, yet the merged level 5 with 0 held is
  // worth 60.
  if (points(l) != points(b) && points(c) != points(b)) {
    EXPECT_GE(points(m), points(l) + points(c) - points(b));
  }
  // A red bag for every level gained, less the ones each side opened.
  auto opened = [&](const GameUserData& r) {
    // Levels gained minus the change in waiting bags. From level 2 with no bag to level 4 with one
    // bag: 2 - 1 = 1 opened.
    return Num(r.Level) - Num(b.Level) - (Num(r.RedBag) - Num(b.RedBag));
  };
  // The floor at 0 matters when both sides opened the same bag: 2 waiting, 2 opened here and 1
  // there would leave -1.
  EXPECT_EQ(Num(m.RedBag), std::max(0, Num(b.RedBag) + level - Num(b.Level) - opened(l) - opened(c)));
  // Wishes written and the score (wishes owed plus written) add both sides' gains.
  auto score = [](const GameUserData& r) { return Num(r.RedBagWish) + cloudmerge::WishCount(r); };
  EXPECT_EQ(cloudmerge::WishCount(m), cloudmerge::WishCount(l) + cloudmerge::WishCount(c) - cloudmerge::WishCount(b));
  // Writing an owed wish moves one from RedBagWish to the written ones, so the score does not
  // change by it.
  EXPECT_EQ(score(m), score(l) + score(c) - score(b));
}

// Changes one member at a time and merges three ways: the local side alone, the cloud side alone,
// and both.
TEST(CloudMerge, EveryMemberFollowsItsRuleWhenOneSideOrBothChangedIt) {
  using G = GameUserData;
  struct Case {
    std::string G::*field;
    std::string base, local, cloud;
    std::string both;       // both changed
    // Differs from the cloud value where a member belongs to the device: WishIconInd, UsingCatId
    // and the two sound switches keep the base value when the cloud alone changed them.
    std::string cloudAlone; // only the cloud changed
  };
  // The values are picked so that rules give different answers. TrusureBagExp adds both gains, 8 +
  // 12 - 5 = 15, while TrusureBagLevel takes the larger side, 3 and not 2 + 3 - 1 = 4.
  // FirstWishDay takes the earlier day, but its base of 0 does not win as the earliest. Merged
  // lists put the cloud's items first, then those the device alone has.
  const std::vector<Case> cases{
      {&G::BlessingContents, "愿望：旧", "愿望：旧|愿望：本机", "愿望：旧|愿望：云端", "愿望：旧|愿望：云端|愿望：本机",
       "愿望：旧|愿望：云端"},
      {&G::WishIconInd, "0", "2", "3", "2", "0"},
      {&G::RandomTitles, "福星高照,0|吉祥如意,0", "福星高照,1|吉祥如意,0", "福星高照,0|吉祥如意,1",
       "福星高照,0|吉祥如意,1", "福星高照,0|吉祥如意,1"},
      {&G::UnlcokCats, "1", "1|3", "1|2", "1|2|3", "1|2"},
      {&G::UsingCatId, "1", "3", "2", "3", "1"},
      {&G::TrusureBagExp, "5", "8", "12", "15", "12"},
      {&G::TrusureBagLevel, "1", "2", "3", "3", "3"},
      {&G::HadTitle, "3,1|5,2", "3,2|5,2|7,1", "3,1|5,4|9,1", "3,2|5,4|9,1|7,1", "3,1|5,4|9,1"},
      {&G::ClickReward, "1", "3", "2", "3", "2"},
      {&G::RedBagWish, "2", "1", "4", "3", "4"},
      {&G::RedBagWishNew, "0", "1", "1", "1", "1"},
      {&G::ShareCDStartTime, "100", "200", "300", "300", "300"},
      {&G::FirstWishDay, "0", "500", "400", "400", "400"},
      {&G::AudioOpen, "1", "0", "0", "0", "1"},
      {&G::BGMOpen, "1", "0", "0", "0", "1"},
      {&G::UserArea, "0", "5", "7", "5", "7"},
  };
  // Every member but the three of the level group (their own table below) has a case.
  std::size_t covered = 0;
  // Sums the matches over the rules, so a member added to Rules() without a case here makes the
  // count fall short.
  for (const auto& r : cloudmerge::Rules())
    for (const auto& c : cases) covered += c.field == r.field;
  EXPECT_EQ(covered + 3, cloudmerge::Rules().size());

  for (const Case& c : cases) {
    SCOPED_TRACE(MemberOf(c.field).name);
    G base = cloudmerge::FreshRecord();
    base.*c.field = c.base;
    // Both sides begin as copies of the base, so the member under test is the one difference
    // between the three records.
    G local = base, cloud = base;
    local.*c.field = c.local;
    cloud.*c.field = c.cloud;

    // Passing the base as the cloud side means that nothing changed there; the whole local record
    // must then come back as it was.
    const G localAlone = cloudmerge::Merge(base, local, base, kTable);
    EXPECT_EQ(localAlone, local);
    const G cloudOnly = cloudmerge::Merge(base, base, cloud, kTable);
    EXPECT_EQ(cloudOnly.*c.field, c.cloudAlone);
    G rest = cloudOnly;
    rest.*c.field = base.*c.field;
    EXPECT_EQ(rest, base); // the other members stay
    const G both = cloudmerge::Merge(base, local, cloud, kTable);
    EXPECT_EQ(both.*c.field, c.both);
    for (const auto& [b, l, cl, m] : {std::tuple{base, local, base, localAlone}, std::tuple{base, base, cloud, cloudOnly},
                                      std::tuple{base, local, cloud, both}})
      ExpectInvariants(b, l, cl, m);
  }
}

// Level, BlessingCnt and RedBag depend on each other, so they are merged and checked as a group.
TEST(CloudMerge, LevelsAddBothSidesPointsAndEveryOpenedRedBagKeepsItsLevel) {
  struct Side {
    const char *level, *held, *bags;
  };
  struct Case {
    const char* what;
    Side base, local, cloud, merged;
  };
  // Crossing a level: 8 + 9 - 5 = 12 points are level 2 with 2 left, and one red bag. Across rows:
  // 19 + 39 - 0 = 58, and level 4 starts at 40, so 18 stay. After a backup: 20 + 64 - 60 = 24,
  // which is level 3 with 4, so a loss on one side counts as well.
  const std::vector<Case> cases{
      {"only this device tapped", {"1", "5", "0"}, {"1", "8", "0"}, {"1", "5", "0"}, {"1", "8", "0"}},
      {"taps of both cross a level: its red bag", {"1", "5", "0"}, {"1", "8", "0"}, {"1", "9", "0"}, {"2", "2", "1"}},
      // 25 + 40 - 10 points reach level 4 with 15, but 3 levels were gained and 2 bags opened.
      {"both levelled and opened bags", {"2", "0", "0"}, {"3", "5", "0"}, {"4", "0", "1"}, {"5", "0", "1"}},
      {"points across rows of other needs", {"1", "0", "0"}, {"2", "9", "1"}, {"3", "19", "2"}, {"4", "18", "3"}},
      {"a level's leftover above its need stays", {"1", "0", "0"}, {"4", "25", "3"}, {"1", "0", "0"}, {"4", "25", "3"}},
      {"the same waiting bag opened on both", {"3", "0", "2"}, {"3", "0", "0"}, {"3", "0", "1"}, {"3", "0", "0"}},
      {"this device went back (a backup)", {"5", "0", "0"}, {"3", "0", "0"}, {"5", "4", "0"}, {"3", "4", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rec = [](const Side& s) { return With({{"Level", s.level}, {"BlessingCnt", s.held}, {"RedBag", s.bags}}); };
    const GameUserData b = rec(c.base), l = rec(c.local), cl = rec(c.cloud);
    const GameUserData m = cloudmerge::Merge(b, l, cl, kTable);
    EXPECT_EQ(m.Level, c.merged.level);
    EXPECT_EQ(m.BlessingCnt, c.merged.held);
    EXPECT_EQ(m.RedBag, c.merged.bags);
    ExpectInvariants(b, l, cl, m);
  }
}

TEST(CloudMerge, PointsAndLevelsReadTheTableBothWaysAndFarLevelsAreCheap) {
  // 0 and 9 lie below the smallest need of 10, so each total belongs to one level only. Levels 10
  // to 12 run past the last row of the table.
  for (int level = 1; level <= 12; ++level)
    for (int held : {0, 9}) {
      const auto back = cloudmerge::LevelOfPoints(cloudmerge::PointsOf(level, held, kTable), kTable);
      EXPECT_EQ(back.level, level);
      EXPECT_EQ(back.held, held);
    }
  EXPECT_EQ(cloudmerge::PointsOf(6, 0, kTable), 10 + 10 + 20 + 20 + 40);
  // About 80 billion points, beyond 32 bits, so the total must be 64-bit. Stepping one level at a
  // time would take two billion steps here.
  const auto far = cloudmerge::LevelOfPoints(cloudmerge::PointsOf(2'000'000'000, 3, kTable), kTable);
  EXPECT_EQ(far.level, 2'000'000'000);
  EXPECT_EQ(far.held, 3);
  // So many points would mean more levels than an int can hold; the level stops at the largest int
  // instead of wrapping round.
  EXPECT_EQ(cloudmerge::LevelOfPoints(std::int64_t{1} << 62, kTable).level, INT32_MAX);
}

TEST(CloudMerge, EmptyIntMembersHoldNoValueAndClaimNoChange) {
  GameUserData base = With({{"RedBagWish", "2"}, {"UserArea", "4"}});
  GameUserData local = With({{"RedBagWish", "3"}, {"UserArea", "4"}});
  GameUserData cloud = base;
  // Read as 0, the empty text would look like two wishes spent, and the merge would give 3 + 0 - 2
  // = 1 instead of 3.
  cloud.RedBagWish = "";
  cloud.UserArea = "";
  // With no value in the base or the cloud, the local 6 is taken whole.
  base.TrusureBagExp = cloud.TrusureBagExp = "";
  local.TrusureBagExp = "6";
  const GameUserData m = cloudmerge::Merge(base, local, cloud, kTable);
  EXPECT_EQ(m.RedBagWish, "3");
  EXPECT_EQ(m.UserArea, "4");
  EXPECT_EQ(m.TrusureBagExp, "6");
}

// Meet builds the base from the two sides themselves. With the smaller count as base, the adding
// rule yields the larger one: RedBagWish is 1 + 2 - 1 = 2.
TEST(CloudMerge, OverWhatBothSurelyHoldEachCounterTakesTheLargerSideAndNothingTwice) {
  const GameUserData a = With({{"Level", "4"}, {"BlessingCnt", "3"}, {"RedBagWish", "1"}, {"TrusureBagExp", "9"},
                               {"BlessingContents", "愿望：x|愿望：y"}, {"UnlcokCats", "1|2"}, {"HadTitle", "3,2"}});
  const GameUserData b = With({{"Level", "3"}, {"BlessingCnt", "7"}, {"RedBagWish", "2"}, {"TrusureBagExp", "4"},
                               {"BlessingContents", "愿望：x|愿望：z"}, {"UnlcokCats", "1|3"}, {"HadTitle", "3,1|4,1"}});
  // Side a is passed as local and b as cloud, which is why b's own items come before a's in the
  // merged lists.
  const GameUserData m = cloudmerge::Merge(cloudmerge::Meet(a, b, kTable), a, b, kTable);
  EXPECT_EQ(m.Level, "4");
  EXPECT_EQ(m.BlessingCnt, "3");
  EXPECT_EQ(m.RedBagWish, "2");
  EXPECT_EQ(m.TrusureBagExp, "9");
  EXPECT_EQ(m.BlessingContents, "愿望：x|愿望：z|愿望：y");
  EXPECT_EQ(m.UnlcokCats, "1|3|2");
  EXPECT_EQ(m.HadTitle, "3,2|4,1");
  // The same two records merged again over it change nothing more.
  EXPECT_EQ(cloudmerge::Merge(cloudmerge::Meet(m, b, kTable), m, b, kTable), m);
}

} // namespace
