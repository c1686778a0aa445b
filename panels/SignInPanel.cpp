/*
 * Shows the sign-in week, sends the player's claim and reports how it ended, and keeps a mark on
 * the sign-in button elsewhere. Refresh redraws the panel from the stored state and today's local
 * day, and notes the day and change counter it drew for; Update compares these with the current
 * ones and redraws when they differ. OnClaim sets asking_ and starts the claim, whose answer
 * arrives in OnClaimed, possibly much later. SignInBadge uses the same comparison by itself, so it
 * follows a claim without knowing the panel.
 */
#include "panels/SignInPanel.h"

#include "core/GameManager.h"
#include "core/SignIn.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/GamePanel.h"
#include "panels/RewardFx.h"
#include "panels/Sfx.h"
#include "ui/ButtonWiring.h"
#include "ui/UIComponents.h"

#include <fmt/format.h>

using engine::Debug;
using engine::GameObject;

namespace {

constexpr const char* kPanel = "SignInPanel";
constexpr std::string_view kBigGiftSound = "Audio/Sfx/award_special";

// Finds a named child of a day and returns the object itself or the component asked for. A missing
// child is logged; the result may be null either way, so callers test it.
template <class C> C* Part(GameObject* day, const char* name) {
  GameObject* o = day ? day->Find(name) : nullptr;
  if (!o) {
    Debug::LogError("{0}: {1} 下没有 {2}", kPanel, day ? day->Path() : std::string("?"), name);
    return nullptr;
  }
  if constexpr (std::is_same_v<C, GameObject>)
    return o;
  else
    return o->GetComponent<C>();
}

// A gift of 100 points reads "+100"; with one wish a second line "愿望+1" follows.
std::string GiftText(const signin::Gift& gift) {
  return gift.wishes > 0 ? fmt::format("+{0}\n愿望+{1}", gift.points, gift.wishes) : fmt::format("+{0}", gift.points);
}

} // namespace

void SignInPanel::Bind(engine::Binder& b) {
  b.Field("closeBtn", closeBtn);
  b.Field("claimBtn", claimBtn);
  b.Field("claimTxt", claimTxt);
  b.Field("streakTxt", streakTxt);
  b.Field("days", days);
}

void SignInPanel::Awake() {
  BasePanel::Awake();
  WireButton(closeBtn, this, kPanel, "closeBtn", [this] { OnExit(); });
  WireButton(claimBtn, this, kPanel, "claimBtn", [this] { OnClaim(); });
  // A wrong number of days is only reported; Refresh stops at the shorter of the template's days
  // and the slots.
  if (days.size() != signin::kWeekDays)
    Debug::LogError("{0}: 模板有 {1} 天，签到一周是 {2} 天", kPanel, days.size(), signin::kWeekDays);
}

void SignInPanel::OnEnter() {
  BasePanel::OnEnter();
  // asking_ is not reset here: a claim sent before the panel was closed may still be waiting for
  // its answer.
  paidNow_ = false;
  Refresh();
}

void SignInPanel::OnExit() {
  BasePanel::OnExit();
  // The points paid here rise on the main screen's bar now that it is in view again.
  if (paidNow_)
    if (auto* main = GamePanel::Existing(Game::ScreensOf(*this))) main->UpdateUI();
  paidNow_ = false;
}

void SignInPanel::Refresh() {
  const signin::State state = signin::Stored();
  const int today = signin::LocalDay(NowOf(Game::Of(*this)));
  shownDay_ = today;
  shownChanges_ = signin::Changes();
  const auto slots = signin::Slots(state, today);
  for (size_t i = 0; i < days.size() && i < slots.size(); ++i) {
    GameObject* day = days[i];
    const signin::Slot slot = slots[i];
    const bool claimed = slot == signin::Slot::Claimed || slot == signin::Slot::ClaimedToday;
    if (auto* ring = Part<GameObject>(day, "Ring")) ring->SetActive(slot == signin::Slot::Today);
    if (auto* stamp = Part<GameObject>(day, "Stamp")) stamp->SetActive(claimed);
    if (auto* bag = Part<engine::CanvasGroup>(day, "Bag")) bag->SetAlpha(claimed ? 0.45f : 1.0f);
    // Slots count from 0, the days of the gift table from 1.
    if (auto* gift = Part<engine::Text>(day, "Gift"))
      gift->SetText(claimed ? "已领取" : GiftText(signin::GiftOf(static_cast<int>(i) + 1)));
  }
  const bool waits = signin::CanClaim(state, today);
  // While a claim waits, the streak shown is the one before it: if today would be day 4 the text
  // says 3, and if the count starts again at day 1 it says 0. Once claimed, the stored streak is
  // shown.
  const int inARow = waits ? signin::NextDay(state, today) - 1 : state.streak;
  if (streakTxt) streakTxt->SetText(fmt::format("已连续签到 {0} 天", inARow));
  // A running request takes precedence over the other two texts.
  if (claimTxt) claimTxt->SetText(asking_ ? "签到中…" : waits ? "签到领取" : "今日已签到");
  // Grey is a look only; the button still answers a click, and OnClaim then explains with a tip.
  if (auto* image = claimBtn ? claimBtn->GetComponent<engine::Image>() : nullptr) image->SetGrey(!waits);
}

void SignInPanel::OnClaim() {
  Game* gm = Game::Of(*this);
  if (asking_ || !gm) return;
  if (!signin::ClaimWaits(*gm)) {
    gm->ShowTips("今天已经签到过了，明天再来吧");
    return;
  }
  // Set before the claim starts: it blocks a second click, and OnClaimed clears it even if the
  // answer comes within the call.
  asking_ = true;
  Refresh();
  // The callback owns a share of the flag, so it can still read it after the panel has been
  // destroyed, and it touches the panel only while the flag is true.
  signin::ClaimToday(*gm, [this, alive = alive_](const signin::Outcome& outcome) {
    if (*alive) OnClaimed(outcome);
  });
}

// asking_ is cleared before Refresh, or the button would go on saying that a claim is running.
void SignInPanel::OnClaimed(const signin::Outcome& outcome) {
  asking_ = false;
  Refresh();
  Game* gm = Game::Of(*this);
  switch (outcome.kind) {
  case signin::Outcome::Paid: {
    paidNow_ = true;
    // outcome.day counts from 1, so day 3 is days[2]; a day the template does not have puts the
    // burst over the whole panel.
    GameObject* day = outcome.day >= 1 && outcome.day <= static_cast<int>(days.size())
                          ? days[static_cast<size_t>(outcome.day - 1)]
                          : gameObject();
    // A gift with wishes is the big one: it gets its own sound on top of the coins and a lantern
    // instead of the coin burst.
    const bool big = outcome.gift.wishes > 0;
    if (big) sfx::Play(gameObject(), kBigGiftSound);
    rewardfx::Celebrate(day,
                        big ? fmt::format("+{0} 愿望+{1}", outcome.gift.points, outcome.gift.wishes)
                            : fmt::format("+{0}", outcome.gift.points),
                        big ? rewardfx::Burst::Lantern : rewardfx::Burst::Coins, sfx::kCoins);
    break;
  }
  case signin::Outcome::Taken:
    if (gm) gm->ShowTips("今天已在其他设备签到过了，明天再来吧");
    break;
  case signin::Outcome::Unreachable:
    if (gm) gm->ShowTips("网络不畅，签到没有成功，请稍后再试");
    break;
  case signin::Outcome::NotSaved: // the store's own tip has told the player
    break;
  }
}

void SignInPanel::Update() {
  // Midnight passes, or another device's claim arrives, while the week is on the screen.
  if (entered() && (signin::LocalDay(NowOf(Game::Of(*this))) != shownDay_ || signin::Changes() != shownChanges_))
    Refresh();
}

// Lowers the flag that a pending claim's callback tests.
void SignInPanel::OnDestroy() {
  *alive_ = false;
  BasePanel::OnDestroy();
}

void SignInBadge::Start() { Show(); }

void SignInBadge::Update() {
  // Midnight passing, or a claim anywhere in the game, changes what the badge says.
  if (signin::LocalDay(NowOf(Game::Of(*this))) != day_ || signin::Changes() != seen_) Show();
}

void SignInBadge::Show() {
  // Both values are noted before the child is looked up, so a button without "New" logs its error
  // once per change and not on every frame.
  day_ = signin::LocalDay(NowOf(Game::Of(*this)));
  seen_ = signin::Changes();
  GameObject* mark = gameObject()->Find("New");
  if (!mark) {
    Debug::LogError("签到按钮 {0} 没有 New", gameObject()->Path());
    return;
  }
  const Game* game = Game::Of(*this);
  mark->SetActive(game && signin::ClaimWaits(*game));
}

void RegisterSignInPanel() {
  RegisterPanelType<SignInPanel>("SignInPanel");
  engine::ComponentRegistry::RegisterMethod<SignInPanel>("SignInPanel.OnClaim", &SignInPanel::OnClaim);
  engine::ComponentRegistry::Register<SignInBadge>("SignInBadge");
}
