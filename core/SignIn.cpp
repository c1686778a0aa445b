/*
 * Decides from a stored pair, last claimed day and streak, whether a day can be claimed and which
 * gift it pays. The rules work on State values passed in; ClaimToday reads the pair, applies them
 * and hands the new state to Pay, which writes gift and state together. On WebGL the state paid or
 * stored comes from the service's answer instead of from Claim. Each write of the pair here goes
 * through Store, so the change counter moves with it.
 */
#include "core/SignIn.h"

#include "core/Game.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"

#include <nlohmann/json.hpp>

#include <ctime>

using engine::Debug;

namespace signin {

namespace {

// Modest on purpose: a lump of points can raise several low levels at once. Day 7 adds a wish.
constexpr std::array<Gift, kWeekDays> kGifts{{{10, 0}, {15, 0}, {20, 0}, {25, 0}, {30, 0}, {35, 0}, {88, 1}}};

unsigned gChanges = 0;

// The count moves before the writes and whatever their result, so a changed count means a store
// was tried, not that it succeeded.
void Store(State s) {
  ++gChanges;
  PlayerStore::SaveIntData(StoreKeys::SignInDay, s.lastDay);
  PlayerStore::SaveIntData(StoreKeys::SignInStreak, s.streak);
}

// The gift of the state's last day and the state, one store operation (the wish's own operation joins it).
Outcome Pay(Game& gm, State s) {
  const Gift gift = GiftOf(s.streak);
  // The failure count is compared only after the inner block has ended, so a failure raised while
  // the scope closes is noticed too.
  const auto failures = engine::PlayerPrefs::failures();
  {
    engine::PlayerPrefsScope scope;
    gm.progression.AddBlessingCnt(gift.points);
    if (gift.wishes > 0) gm.progression.ChangeRedBagWish(gift.wishes);
    Store(s);
  }
  if (engine::PlayerPrefs::failures() != failures) return {Outcome::NotSaved, s.streak, {}};
  return {Outcome::Paid, s.streak, gift};
}

} // namespace

Gift GiftOf(int day) { return day >= 1 && day <= kWeekDays ? kGifts[static_cast<size_t>(day - 1)] : Gift{}; }

int LocalDay(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  if (!localtime_r(&secs, &local)) return 0;
  using namespace std::chrono;
  // tm_year counts from 1900 and tm_mon from 0. Treating the local date as a plain calendar date
  // makes neighbouring dates differ by exactly 1, even across a 23 or 25 hour day, which NextDay
  // relies on.
  const year_month_day date{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                            day{static_cast<unsigned>(local.tm_mday)}};
  return static_cast<int>(sys_days(date).time_since_epoch().count());
}

State Checked(int lastDay, int streak) {
  if (streak < 0 || streak > kWeekDays) return {};
  return {lastDay, streak};
}

bool CanClaim(State s, int today) { return s.streak == 0 || s.lastDay < today; }

// With lastDay 100 and streak 3, today 101 gives 4 and today 102 gives 1; streak 7 gives 1 on
// either. Asked again on day 100 it would also give 1, so callers test CanClaim first.
int NextDay(State s, int today) {
  const bool inARow = s.streak > 0 && s.streak < kWeekDays && s.lastDay == today - 1;
  return inARow ? s.streak + 1 : 1;
}

State Claim(State s, int today) { return CanClaim(s, today) ? State{today, NextDay(s, today)} : s; }

std::array<Slot, kWeekDays> Slots(State s, int today) {
  std::array<Slot, kWeekDays> slots{};
  slots.fill(Slot::ToCome);
  if (CanClaim(s, today)) {
    const int next = NextDay(s, today);
    for (int i = 0; i < next - 1; ++i)
      slots[static_cast<size_t>(i)] = Slot::Claimed;
    slots[static_cast<size_t>(next - 1)] = Slot::Today;
    return slots;
  }
  for (int i = 0; i < s.streak; ++i)
    slots[static_cast<size_t>(i)] = Slot::Claimed;
  // CanClaim was false, so streak is at least 1 and the index is valid. When lastDay lies after
  // today, the claimed days show without one marked as today's.
  if (s.lastDay == today) slots[static_cast<size_t>(s.streak - 1)] = Slot::ClaimedToday;
  return slots;
}

State Stored() {
  return Checked(PlayerStore::GetIntData(StoreKeys::SignInDay, 0), PlayerStore::GetIntData(StoreKeys::SignInStreak, 0));
}

unsigned Changes() { return gChanges; }

bool ClaimWaits(const Game& game) { return CanClaim(Stored(), LocalDay(game.Now())); }

std::string ClaimRequest(int today) { return nlohmann::json{{"day", today}}.dump(); }

std::string PeekRequest() { return nlohmann::json{{"peek", true}}.dump(); }

bool ParseClaimAnswer(const std::string& text, bool& claimed, State& state) {
  // With exceptions off, a text that is not JSON gives a discarded value, which the object test
  // below turns away.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return false;
  const auto c = j.find("claimed"), d = j.find("day"), s = j.find("streak");
  if (c == j.end() || !c->is_boolean() || d == j.end() || !d->is_number_integer() || s == j.end() ||
      !s->is_number_integer())
    return false;
  // Both numbers are read wide, so a day such as 3000000000 meets the range check before it is
  // narrowed to int.
  const auto day = d->get<long long>(), streak = s->get<long long>();
  const bool never = day == 0 && streak == 0 && !c->get<bool>();
  if (!never && (day < 0 || day > INT32_MAX || streak < 1 || streak > kWeekDays)) return false;
  claimed = c->get<bool>();
  state = {static_cast<int>(day), static_cast<int>(streak)};
  return true;
}

void ClaimToday(Game& gm, std::function<void(const Outcome&)> done) {
  const int today = LocalDay(gm.Now());
  const State before = Stored();
  if (!CanClaim(before, today)) return done({Outcome::Taken, before.streak, {}});
  if (!gm.IsWebGL()) return done(Pay(gm, Claim(before, today)));
  // The answer pays the run that asked; one that arrives after that run ended pays nothing.
  auto finish = std::make_shared<std::function<void(const Outcome&)>>(std::move(done));
  auto success = [finish, today, game = &gm, alive = gm.lifetime()](const std::string& text) {
    bool claimed = false;
    State cloud;
    // The raw game pointer may be used only while the lifetime token lives, so the token is tested
    // first.
    Game* now = alive.expired() ? nullptr : game;
    // today is the day that was asked for, so an answer arriving after midnight still matches it.
    if (!ParseClaimAnswer(text, claimed, cloud) || cloud.streak == 0 || (claimed && cloud.lastDay != today) || !now) {
      Debug::LogError("签到: 云端的回答无法使用");
      return (*finish)({Outcome::Unreachable, 0, {}});
    }
    // The gift follows the cloud's streak: with 2 stored here and 5 in the answer, day 5 is paid.
    if (claimed) return (*finish)(Pay(*now, cloud));
    // Claimed on another device (today, or on a later day by a clock ahead of this one): this device takes
    // the cloud's state and pays nothing.
    Store(cloud);
    (*finish)({Outcome::Taken, cloud.streak, {}});
  };
  auto fail = [finish](const std::string& err) {
    Debug::LogWarning("签到: 云端没有回答 ({0})", err);
    (*finish)({Outcome::Unreachable, 0, {}});
  };
  HostService* bridge = gm.services.host;
  // A false return is taken to mean that neither callback will run; otherwise done would be called
  // twice.
  if (!bridge || !bridge->CallFunction(std::string(kClaimFunction), ClaimRequest(today), success, fail)) {
    Debug::LogError("签到: 没有宿主，无法向云端确认");
    (*finish)({Outcome::Unreachable, 0, {}});
  }
}

void AdoptCloudState(HostService& host) {
  auto success = [](const std::string& text) {
    bool claimed = false;
    State cloud;
    if (!ParseClaimAnswer(text, claimed, cloud)) return Debug::LogError("签到: 云端的回答无法使用");
    // An equal day writes nothing, so the change counter stays still.
    if (cloud.lastDay > Stored().lastDay) Store(cloud);
  };
  auto fail = [](const std::string& err) { Debug::LogWarning("签到: 云端没有回答 ({0})", err); };
  host.CallFunction(std::string(kClaimFunction), PeekRequest(), success, fail);
}

} // namespace signin
