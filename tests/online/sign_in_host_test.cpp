// The sign-in in the host flavour: the service decides the claim, and the game pays only on its "claimed now".
#include "HostFixture.h"

#include "core/SignIn.h"

#include <ctime>

namespace hosttest {
namespace {

// Counted in days since 1970 in UTC; the tests compare with today, because the local day can
// differ.
constexpr int kDay = 20000;

class SignInHostTest : public HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    // Noon UTC of that day, 20000 * 86400 + 43200 seconds, which keeps the local date the same in
    // most time zones.
    clock.now = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(kDay) * 86400 + 12 * 3600);
    today = signin::LocalDay(clock.now);
    // Set after the base SetUp, which has to build run first. The game keeps a pointer to the
    // clock of this fixture.
    run->game.services.clock = &clock;
  }
  // The day is an offset here, 0 for today and 1 for tomorrow; the tests add today to it before
  // they answer.
  static std::string ClaimAnswer(bool claimed, int day, int streak) {
    return nlohmann::json{{"claimed", claimed}, {"day", day}, {"streak", streak}}.dump();
  }

  FixedClock clock;
  int today = 0;
};

TEST_F(SignInHostTest, TheServiceDecidesAndOnlyItsClaimedNowPays) {
  struct Case {
    const char* what;
    bool ok;
    std::string answer;
    signin::Outcome::Kind kind;
    bool paid;
    int storedStreak; // -1: nothing stored
  };
  const Case cases[] = {
      {"claimed now", true, ClaimAnswer(true, 0, 1), signin::Outcome::Paid, true, 1},
      {"claimed now, day 4 of the cloud's week", true, ClaimAnswer(true, 0, 4), signin::Outcome::Paid, true, 4},
      {"another device claimed today", true, ClaimAnswer(false, 0, 3), signin::Outcome::Taken, false, 3},
      {"the service cannot be reached", false, "timeout", signin::Outcome::Unreachable, false, -1},
      {"an answer that is no claim", true, R"({"ok": true})", signin::Outcome::Unreachable, false, -1},
      {"claimed on another day than asked", true, ClaimAnswer(true, 1, 1), signin::Outcome::Unreachable, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Torn down first, so that each case starts without a stored claim and the calls still pair up
    // with GoogleTest's own SetUp and TearDown.
    TearDown();
    SetUp();
    const int levelBefore = gm->game().progression.CurLevel;
    std::vector<signin::Outcome> outcomes;
    signin::ClaimToday(gm->game(), [&](const signin::Outcome& o) { outcomes.push_back(o); });
    // Nothing is paid before the service has answered.
    ASSERT_EQ(fake->CallsNamed(std::string(signin::kClaimFunction)), 1);
    EXPECT_EQ(nlohmann::json::parse(fake->calls.back().data), (nlohmann::json{{"day", today}}));
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("SignInDay"));
    // The answers name the day relative to the one asked.
    std::string answer = c.answer;
    // With exceptions turned off, "timeout" parses to a discarded value that contains nothing, so
    // it is passed on unchanged, as is an object without a day. A day of 1 becomes today + 1.
    if (auto j = nlohmann::json::parse(answer, nullptr, false); j.contains("day")) {
      j["day"] = today + j["day"].get<int>();
      answer = j.dump();
    }
    fake->Answer(c.ok, answer);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, c.kind);
    // A payment shows as a rise of the level.
    EXPECT_EQ(gm->game().progression.CurLevel > levelBefore, c.paid);
    // A failed claim stores nothing and goes on waiting, so the player can ask again. An answer of
    // "taken" does store the day and the cloud's streak, though it pays nothing.
    if (c.storedStreak < 0) {
      EXPECT_FALSE(engine::PlayerPrefs::HasKey("SignInStreak"));
      EXPECT_TRUE(signin::ClaimWaits(gm->game()));
    } else {
      EXPECT_EQ(PlayerStore::GetIntData("SignInStreak", 0), c.storedStreak);
      EXPECT_EQ(PlayerStore::GetIntData("SignInDay", 0), today);
      EXPECT_FALSE(signin::ClaimWaits(gm->game()));
    }
  }
}

TEST_F(SignInHostTest, ADayClaimedAlreadyAsksTheServiceNothing) {
  PlayerStore::SaveIntData("SignInDay", today);
  PlayerStore::SaveIntData("SignInStreak", 2);
  // Preset to Paid, so Taken proves that the callback ran. It has to run inside ClaimToday, as no
  // answer is given here.
  signin::Outcome got{signin::Outcome::Paid, 0, {}};
  signin::ClaimToday(gm->game(), [&](const signin::Outcome& o) { got = o; });
  EXPECT_EQ(got.kind, signin::Outcome::Taken);
  EXPECT_EQ(fake->CallsNamed(std::string(signin::kClaimFunction)), 0);
}

TEST_F(SignInHostTest, AClaimOfAnotherDeviceIsTakenWhenItIsLater) {
  struct Case {
    const char* what;
    bool ok;
    std::string answer;
    int storedDay; // before the ask, with streak 2
    int wantDay;
  };
  // Days are offsets from today: -1 is yesterday. In the second case the cloud's yesterday must
  // not replace the stored today. In the third, the offset -today gives day 0, which is earlier
  // than the stored day and changes nothing.
  const Case cases[] = {
      {"another device claimed today", true, ClaimAnswer(false, 0, 3), -1, 0},
      {"the cloud knows no later day", true, ClaimAnswer(false, -1, 2), 0, 0},
      {"nothing was ever claimed", true, ClaimAnswer(false, -today, 0), -1, -1},
      {"the service cannot be reached", false, "timeout", -1, -1},
      {"an answer that is no state", true, R"({"ok": true})", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Set before the state is asked for, so that the question stays open until this test answers
    // it.
    fake->holdSignInPeeks = true;
    PlayerStore::SaveIntData("SignInDay", today + c.storedDay);
    PlayerStore::SaveIntData("SignInStreak", 2);
    signin::AdoptCloudState(*run->game.services.host);
    ASSERT_EQ(fake->CallsNamed(std::string(signin::kClaimFunction)), 1);
    // The question names no day and only asks for the state, unlike a claim, which sends the day.
    EXPECT_EQ(nlohmann::json::parse(fake->calls.back().data), (nlohmann::json{{"peek", true}}));
    std::string answer = c.answer;
    if (auto j = nlohmann::json::parse(answer, nullptr, false); j.contains("day")) {
      j["day"] = today + j["day"].get<int>();
      answer = j.dump();
    }
    fake->Answer(c.ok, answer);
    EXPECT_EQ(PlayerStore::GetIntData("SignInDay", 0), today + c.wantDay);
    // A claim waits exactly when the stored day is not today.
    EXPECT_EQ(signin::ClaimWaits(run->game), c.wantDay != 0);
  }
}

} // namespace
} // namespace hosttest
