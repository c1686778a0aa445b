/*
 * Checks the seven-day sign-in, first as plain rules and then on a started game. The rules take a
 * state, made of the last claimed day and the streak, with today's day number, and answer whether
 * a claim is open, which day it pays and how the seven slots look. The game cases move a fixed
 * clock from day to day, claim through ClaimToday and compare the points, the wish and the two
 * stored numbers. The clock has to be in place before the manager starts.
 */
#include "CoreFixture.h"

#include "core/SignIn.h"

#include <array>
#include <ctime>

using namespace coretest;
using signin::Slot;
using signin::State;

namespace {

// Days are counted from the Unix epoch, as LocalDay returns them.
constexpr int kToday = 20000;
constexpr Slot C = Slot::Claimed, T = Slot::Today, CT = Slot::ClaimedToday, N = Slot::ToCome;

// The state is written as {last claimed day, streak}; nextDay is the day of the week, 1 to 7, that
// a claim would pay.
struct Case {
  const char* what;
  State state;
  bool canClaim;
  int nextDay; // only when canClaim
  std::array<Slot, 7> slots;
};

// A streak goes on only when the last claim was yesterday and the week is not full; otherwise day
// 1 comes next. A last claim in the future refuses the claim and shows no slot for today, so
// putting the clock back earns nothing.
TEST(SignInRules, TheWeekAsEachStateShowsIt) {
  const Case cases[] = {
      {"never claimed", {0, 0}, true, 1, {T, N, N, N, N, N, N}},
      {"claimed yesterday, day 3", {kToday - 1, 3}, true, 4, {C, C, C, T, N, N, N}},
      {"claimed yesterday, day 6", {kToday - 1, 6}, true, 7, {C, C, C, C, C, C, T}},
      {"claimed today, day 3", {kToday, 3}, false, 0, {C, C, CT, N, N, N, N}},
      {"claimed today, day 7", {kToday, 7}, false, 0, {C, C, C, C, C, C, CT}},
      {"a day missed after day 5", {kToday - 2, 5}, true, 1, {T, N, N, N, N, N, N}},
      {"a full week ended yesterday", {kToday - 1, 7}, true, 1, {T, N, N, N, N, N, N}},
      {"the clock was put back", {kToday + 3, 2}, false, 0, {C, C, N, N, N, N, N}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(signin::CanClaim(c.state, kToday), c.canClaim);
    if (c.canClaim) {
      EXPECT_EQ(signin::NextDay(c.state, kToday), c.nextDay);
      EXPECT_EQ(signin::Claim(c.state, kToday), (State{kToday, c.nextDay}));
    } else {
      // A refused claim must hand the state back unchanged.
      EXPECT_EQ(signin::Claim(c.state, kToday), c.state);
    }
    EXPECT_EQ(signin::Slots(c.state, kToday), c.slots);
  }
}

TEST(SignInRules, AStoredStreakOutsideTheWeekReadsAsNothingClaimed) {
  for (int streak : {-1, 8, 1000})
    EXPECT_EQ(signin::Checked(kToday, streak), State{}) << streak;
  EXPECT_EQ(signin::Checked(kToday, 7), (State{kToday, 7}));
  // A streak of 9 is dropped together with its day, so the player can claim today although the
  // stored day is today.
  EXPECT_TRUE(signin::CanClaim(signin::Checked(kToday, 9), kToday));
}

TEST(SignInRules, DaySevenIsTheBigGiftAndTheOnlyOneWithAWish) {
  for (int day = 1; day <= 6; ++day) {
    EXPECT_GT(signin::GiftOf(day).points, 0) << day;
    EXPECT_EQ(signin::GiftOf(day).wishes, 0) << day;
    EXPECT_GT(signin::GiftOf(7).points, signin::GiftOf(day).points) << day;
  }
  EXPECT_EQ(signin::GiftOf(7).wishes, 1);
  // Days outside 1 to 7 have no gift and pay 0.
  EXPECT_EQ(signin::GiftOf(0).points, 0);
  EXPECT_EQ(signin::GiftOf(8).points, 0);
}

// The calendar day is the player's own: 20:00 UTC is already the next day eight hours east.
TEST(SignInRules, TheDayIsTheLocalCalendarDay) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because the setenv below may overwrite the text that getenv points to.
  const std::string before = saved ? saved : "";
  const auto at = [](int day, int hour) {
    return std::chrono::system_clock::time_point{} + std::chrono::hours(24 * day + hour);
  };
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(signin::LocalDay(at(kToday, 0)), kToday);
  EXPECT_EQ(signin::LocalDay(at(kToday, 20)), kToday);
  // In this POSIX form the sign is reversed: -8 means eight hours ahead of UTC. 15:00 UTC is then
  // 23:00 on the same day, and 20:00 UTC is 04:00 on the next.
  setenv("TZ", "CST-8", 1);
  tzset();
  EXPECT_EQ(signin::LocalDay(at(kToday, 15)), kToday);
  EXPECT_EQ(signin::LocalDay(at(kToday, 20)), kToday + 1);
  // The zone belongs to the whole process, so later tests need it back, unset if it was unset
  // before.
  if (saved)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

class SignInClaims : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The clock and the table go in before Make(), so the manager starts with them.
    game->services.clock = &clock;
    // One level for the whole week: the points paid are the points held.
    UseTables({{"LevelConfig", R"({"info": [{"id": 1, "LevelRange": "1,1000", "ClickCnt": 1000, "DropID": 2}]})"}});
    SetDay(kToday);
    gm = Make();
  }
  void SetDay(int day) {
    const std::time_t noon = static_cast<std::time_t>(day) * 86400 + 12 * 3600;
    clock.now = std::chrono::system_clock::from_time_t(noon);
    // Read back through LocalDay, since in a zone twelve or more hours east noon UTC already falls
    // on the next local day.
    day_ = signin::LocalDay(clock.now);
  }
  void NextDay(int days = 1) { SetDay(day_ + days); }
  signin::Outcome Claim() {
    // Begins with values that no paid claim returns, so a callback that did not run would show in
    // the result.
    signin::Outcome got{signin::Outcome::Unreachable, -1, {}};
    int calls = 0;
    signin::ClaimToday(*game, [&](const signin::Outcome& o) {
      got = o;
      ++calls;
    });
    EXPECT_EQ(calls, 1); // on a device the answer is there at once
    return got;
  }
  long long Points() const { return gm->game().progression.CurClickCnt; }

  FixedClock clock;
  GameManager* gm = nullptr;
  int day_ = 0;
};

// Each day is claimed twice: the first claim pays, the second answers Taken and leaves the points
// alone.
TEST_F(SignInClaims, AWeekInARowPaysEachDayOnceAndDaySevenAWish) {
  long long points = 0;
  for (int day = 1; day <= 7; ++day) {
    SCOPED_TRACE(day);
    EXPECT_TRUE(signin::ClaimWaits(*game));
    const auto paid = Claim();
    EXPECT_EQ(paid.kind, signin::Outcome::Paid);
    EXPECT_EQ(paid.day, day);
    points += signin::GiftOf(day).points;
    EXPECT_EQ(Points(), points);
    EXPECT_EQ(StoredInt("SignInDay"), day_);
    EXPECT_EQ(StoredInt("SignInStreak"), day);
    // The same day again pays nothing.
    EXPECT_FALSE(signin::ClaimWaits(*game));
    EXPECT_EQ(Claim().kind, signin::Outcome::Taken);
    EXPECT_EQ(Points(), points);
    EXPECT_EQ(StoredInt("Wish", 0), day == 7 ? 1 : 0);
    NextDay();
  }
  // The day after a full week starts the next one.
  EXPECT_EQ(Claim().day, 1);
  // With 1000 points to a level the week's gifts gain none, so no red bag appears.
  EXPECT_EQ(StoredInt("RedBag", 0), 0);
}

TEST_F(SignInClaims, AMissedDayStartsTheWeekAgain) {
  Claim();
  NextDay();
  EXPECT_EQ(Claim().day, 2);
  // Skips one day: the last claim is now two days old, and the streak starts again at 1.
  NextDay(2);
  EXPECT_EQ(Claim().day, 1);
  EXPECT_EQ(StoredInt("SignInStreak"), 1);
}

TEST_F(SignInClaims, TheGiftAndTheDayAreOneStoreCommit) {
  NextDay(0);
  // Seeds six days claimed up to yesterday, so this claim is day 7, the one that writes a wish
  // besides the points and the day.
  engine::PlayerPrefs::SetInt("SignInDay", day_ - 1);
  engine::PlayerPrefs::SetInt("SignInStreak", 6);
  EXPECT_EQ(CommitsDuring([&] { EXPECT_EQ(Claim().day, 7); }), 1);
}

} // namespace
