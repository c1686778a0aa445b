#pragma once
// The seven-day sign-in: one claim per local calendar day, the week's days in a row, a missed day starting
// the week again and a full week starting the next one at day 1.
//
// Gifts are blessing points (which may raise levels, and levels give the red bags); day 7 gives more points
// and one wish besides. No gift hands out a red bag itself: red bags only come from levels gained.
//
// The rules below are pure; ClaimToday is the store operation over them. In the host flavour the service
// decides a claim first ("claimSignIn"), so that two devices of one account claim one day once.
#include "protocol/Routes.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>

class Game;
class HostService;

namespace signin {

inline constexpr int kWeekDays = 7;

// lastDay: the local calendar day of the last claim, as days since 1970-01-01; streak: the days of the
// week claimed in a row up to it, 0 when nothing was ever claimed.
struct State {
  int lastDay = 0;
  int streak = 0;
  bool operator==(const State&) const = default;
};

struct Gift {
  int points = 0;
  int wishes = 0;
};

enum class Slot { Claimed, Today, ClaimedToday, ToCome };

// The gift of a day of the week (1..7); nothing for any other.
Gift GiftOf(int day);
// The local calendar date of a moment, as days since 1970-01-01.
int LocalDay(std::chrono::system_clock::time_point t);
// A stored pair as the rules read it: a streak outside 0..7 reads as 0 (nothing claimed).
State Checked(int lastDay, int streak);
// Whether today may be claimed: nothing claimed yet, or the last claim was on an earlier day. A last claim
// on a later day (the clock was put back) waits until that day has passed.
bool CanClaim(State s, int today);
// The day of the week today's claim is (1..7): the next in a row after yesterday's, else 1.
int NextDay(State s, int today);
// The state after claiming today; the state unchanged when today cannot be claimed.
State Claim(State s, int today);
// The seven days as the sign-in screen shows them today.
std::array<Slot, kWeekDays> Slots(State s, int today);

// The store's pair (StoreKeys::SignInDay, StoreKeys::SignInStreak).
State Stored();
// Whether a claim waits today, as the store and the wall clock say.
bool ClaimWaits(const Game& game);
// Counts the stores of the state in this process: what shows it redraws when the count moves.
unsigned Changes();

struct Outcome {
  enum Kind {
    Paid,        // today was claimed here: day and gift
    Taken,       // today had been claimed already (here or, in the host flavour, on another device)
    Unreachable, // the host flavour could not ask the service: nothing paid, try again later
    NotSaved     // the store refused the claim (it has told the player): nothing paid, today still waits
  } kind = Taken;
  int day = 0;
  Gift gift;
};

// Claims today: pays the gift and stores the new state in one store operation. In the host flavour the
// service is asked first and pays only on its "claimed now"; its state is stored either way. `done` runs
// once, at once on a device, when the service answers in the host flavour.
void ClaimToday(Game& gm, std::function<void(const Outcome&)> done);

// The host flavour: asks the service for the account's state and stores it when another device claimed a later
// day than this store knows, so that the badge and the week say so before the player tries. Run when the
// cloud record was read; an unanswered ask changes nothing.
void AdoptCloudState(HostService& host);

// The function of the service and the texts of its calls and answer.
inline constexpr std::string_view kClaimFunction = protocol::kClaimSignIn;
std::string ClaimRequest(int today);
std::string PeekRequest();
// {"claimed": bool, "day": N, "streak": N}; false when the text is not such an answer. A state never claimed
// (day and streak 0) is an answer only to a peek.
bool ParseClaimAnswer(const std::string& text, bool& claimed, State& state);

} // namespace signin
