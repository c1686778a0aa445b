/*
 * Decides when the main screen's three offers appear and carries each from a tap to its reward. A
 * tap method rolls a percentage against the offer's current chance unless a flag in its Offer
 * blocks it, and a hit calls the matching Open method. The blessing and the cat then wait for one
 * of the callbacks handed to their screen; the red bag starts its rain at once. Awake must read
 * the rows before Init, which copies their seconds into the countdowns.
 */
#include "ads/AdEffect.h"

#include "ads/AdServices.h"
#include "config/ConfigLoader.h"
#include "config/Util.h"
#include "core/Game.h"
#include "engine/Countdown.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Lifetime.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Timers.h"
#include "engine/Widgets.h"

#include <fmt/format.h>

#include <climits>
#include <utility>

using engine::Countdown;
using engine::Debug;
using engine::DebugManager;
using engine::GameObject;

namespace {

// The first row in table order wins, so a second row of the same type has no effect. Without a row
// the tap and Open methods return without making an offer.
AdEffect::Row FirstOfType(int type) {
  if (const auto* rows = ConfigLoader::GetConfigsList<AdConfig>())
    for (const auto& row : *rows)
      if (row && row->Type == type) return row;
  Debug::LogError("AdConfig 中没有 Type 为 {0} 的行，这个广告奖励不会出现", type);
  return nullptr;
}

float RatioOf(const AdEffect::Row& row) { return row ? row->Ratio : 0; }

void SetShown(GameObject* o, bool shown) {
  if (o) o->SetActive(shown);
}

} // namespace

// The screens are found only when the game's ad service is an AdLayer; no game, another service or
// a layer without screens all answer null.
AdEffect::Screens* AdEffect::OfferScreens() const {
  Game* game = Game::Of(*this);
  auto* layer = game ? dynamic_cast<AdLayer*>(game->services.ads) : nullptr;
  return layer ? layer->offerScreens : nullptr;
}

UIManager* AdEffect::RunScreens() const {
  Game* game = Game::Of(*this);
  return game ? &game->ui : nullptr;
}

// ---------------------------------------------------------------- lifecycle

void AdEffect::Awake() {
  // The first quiet periods start with the first pray tap (FirstPrayTap), not here: a player who reads the
  // notices for a while must not meet an offer within the first taps.
  for (Offer& offer : offers) {
    offer.cfg = FirstOfType(static_cast<int>(offer.type));
    offer.ratio = RatioOf(offer.cfg);
  }
  // The scene places the manager before this component; the main screen asks for us on its first frame.
  if (Game* game = Game::Of(*this)) {
    game->adEffect = this;
    offerRules = &game->offers;
  }
}

void AdEffect::Start() {
  if (Game* game = Game::Of(*this)) {
    if (!game->adEffect) game->adEffect = this;
  } else {
    Debug::LogError("广告效果不属于任何一局游戏，广告奖励无法接入");
  }
}

void AdEffect::OnDestroy() {
  // Clears the pointer only when it is ours, so that a scheduler that has since taken the place
  // stays reachable.
  if (Game* game = Game::Of(*this))
    if (game->adEffect == this) game->adEffect = nullptr;
}

AdEffect::Offer& AdEffect::Of(OfferType type) {
  for (Offer& offer : offers)
    if (offer.type == type) return offer;
  return offers[0]; // every type has its row in the table
}

// ---------------------------------------------------------------- the main screen's widgets

GameObject* AdEffect::Holder(const Countdown* countdown) {
  if (!countdown || !countdown->gameObject()) return nullptr;
  GameObject* self = countdown->gameObject();
  return self->parent() ? self->parent() : self;
}

bool AdEffect::IsShown(const Countdown* countdown) {
  GameObject* holder = Holder(countdown);
  return holder && holder->activeSelf();
}

void AdEffect::Init(Countdown* bless, Countdown* redBag, Countdown* blessCancel, Countdown* catCancel,
                    Countdown* redBagCancel, GameObject* effect) {
  // The Init methods below hide the holders directly instead of through HideCountdown, so the
  // count has to be set to zero here.
  activeAdCnt = 0;
  InitBlessAdEffect(bless);
  InitRedBagAdEffect(redBag);
  InitBlessCancelCountDown(blessCancel);
  InitCatCancelCountDown(catCancel);
  InitRedBagCancelCountDown(redBagCancel);
  catEffect = effect;
  if (!catEffect) Debug::LogError("主界面没有给出猫咪特效，广告倒计时时猫咪不会发光");
}

void AdEffect::InitBlessAdEffect(Countdown* countdown) {
  blessCountdown = countdown;
  if (!countdown) return Debug::LogError("主界面没有给出祈福加成倒计时");
  if (clickBlessCfg) countdown->CountdownFrom = static_cast<float>(clickBlessCfg->EffectTime);
  engine::ListenerKey key{this, "BlessEffectEnd"};
  // Removing the key first keeps a single listener when Init is given the same countdown again;
  // two would start two quiet periods at each end.
  countdown->onComplete.RemoveListener(key);
  countdown->onComplete.AddListener(key, [this] {
    // The end of the blessing drops whatever chance has built up meanwhile, starts a quiet period
    // and ends the multiplier in the offer rules.
    clickBlessRatio = RatioOf(clickBlessCfg);
    StartBlessAdCD2();
    if (offerRules) offerRules->EndBlessing();
    HideCountdown(blessCountdown);
  });
  SetShown(Holder(countdown), false);
}

void AdEffect::InitRedBagAdEffect(Countdown* countdown) {
  redBagCountdown = countdown;
  if (!countdown) return Debug::LogError("主界面没有给出红包雨倒计时");
  if (clickRedBagCfg) countdown->CountdownFrom = static_cast<float>(clickRedBagCfg->EffectTime);
  engine::ListenerKey key{this, "RedBagEffectEnd"};
  countdown->onComplete.RemoveListener(key);
  countdown->onComplete.AddListener(key, [this] {
    clickRedBagRatio = RatioOf(clickRedBagCfg);
    StartRedBagAdCD2();
    HideCountdown(redBagCountdown);
  });
  SetShown(Holder(countdown), false);
}

// Wires one cancel countdown: its button reopens the offer through open, and running out withdraws
// the offer. The name is the key of the click listener and, with ".end" added, of the completion
// listener, so a repeated call replaces both.
void AdEffect::WireCancel(Countdown* countdown, Offer& offer, void (AdEffect::*open)(), const char* name) {
  if (!countdown) return Debug::LogError("主界面没有给出 {0}", name);
  if (offer.cfg) countdown->CountdownFrom = static_cast<float>(offer.cfg->AdExistTime);
  GameObject* holder = Holder(countdown);
  auto* button = holder ? holder->GetComponent<engine::Button>() : nullptr;
  if (!button) button = countdown->gameObject()->GetComponentInParent<engine::Button>();
  if (button) {
    engine::ListenerKey key{this, name};
    button->onClick.RemoveListener(key);
    button->onClick.AddListener(key, [this, open] { (this->*open)(); });
  } else {
    Debug::LogError("{0} 不在按钮上，点击无法重新打开奖励", name);
  }
  engine::ListenerKey key{this, std::string(name) + ".end"};
  countdown->onComplete.RemoveListener(key);
  countdown->onComplete.AddListener(key, [this, countdown, &offer] {
    offer.exist = false;
    HideCountdown(countdown);
  });
  SetShown(holder, false);
}

void AdEffect::InitBlessCancelCountDown(Countdown* countdown) {
  blessCancelCountdown = countdown;
  WireCancel(countdown, Of(OfferType::Bless), &AdEffect::OpenBlessAd, "blessCancelCountdown");
}

void AdEffect::InitCatCancelCountDown(Countdown* countdown) {
  catCancelCountdown = countdown;
  WireCancel(countdown, Of(OfferType::Cat), &AdEffect::OpenCatAd, "catCancelCountdown");
}

void AdEffect::InitRedBagCancelCountDown(Countdown* countdown) {
  redbagCancelCountdown = countdown;
  WireCancel(countdown, Of(OfferType::RedBag), &AdEffect::OpenRedBagAd, "redbagCancelCountdown");
}

void AdEffect::ShowMultiplier(int multiplier) {
  GameObject* holder = Holder(blessCountdown);
  GameObject* title = holder ? holder->Find("Title") : nullptr;
  if (auto* text = title ? title->GetComponent<engine::Text>() : nullptr)
    text->SetText(fmt::format("祈福×{0}中", multiplier));
}

void AdEffect::StartCountdown(Countdown* countdown) {
  if (!countdown) return;
  // Tested before the holder is shown: an offer declined a second time restarts a cancel countdown
  // that may still be on screen, and it must count once.
  if (!IsShown(countdown)) ++activeAdCnt;
  SetShown(Holder(countdown), true);
  countdown->Restart();
  SetShown(catEffect, true);
}

void AdEffect::StopCountdown(Countdown* countdown) {
  if (!countdown) return;
  countdown->StopCountdown();
  HideCountdown(countdown);
}

void AdEffect::HideCountdown(Countdown* countdown) {
  // Only a shown countdown counts off: stopping one that is already hidden (the cancel countdown of an
  // offer taken at once) must not hide the cat effect while another countdown still runs.
  if (!IsShown(countdown)) return;
  SetShown(Holder(countdown), false);
  HideCatEffect();
}

void AdEffect::HideCatEffect() {
  --activeAdCnt;
  if (activeAdCnt <= 0) {
    // Left at -1, the count would be 1 with two countdowns shown, and hiding one of them would put
    // out the cat effect while the other still runs.
    activeAdCnt = 0;
    SetShown(catEffect, false);
  }
}

// ---------------------------------------------------------------- quiet periods

void AdEffect::StartQuiet(Offer& offer) {
  if (!offer.cfg) return;
  const auto range = Util::ParseStringToIntList(offer.cfg->AdCD2);
  if (range.size() < 2) {
    DebugManager::Log("请检查 AdConfig 的 AdCD2 字段配置，无法根据 , 分割出两个随机值");
    return;
  }
  const int seconds = engine::Random::Range(range[0], range[1]);
  offer.cd2 = true;
  // Not named: a quiet period started while one runs does not replace it; the first to end clears the flag.
  After(static_cast<float>(seconds), [&offer] { offer.cd2 = false; });
}

void AdEffect::StartCooldown(Offer& offer) {
  offer.cd = true;
  After(static_cast<float>(offer.cfg->AdCD), [&offer] { offer.cd = false; });
}

void AdEffect::StartBlessAdCD2() { StartQuiet(Of(OfferType::Bless)); }
void AdEffect::StartCatAdCD2() { StartQuiet(Of(OfferType::Cat)); }
void AdEffect::StartRedBagAdCD2() { StartQuiet(Of(OfferType::RedBag)); }

// ---------------------------------------------------------------- rolls

bool AdEffect::Blocked(Offer& offer, bool buildUp) {
  if (!offer.cd && !offer.exist && !offer.cd2) return false;
  // With a Ratio of 5, three taps during a cool-down raise a chance of 5 to 20, and nothing here
  // caps it. The row is read unchecked, so the tap methods test cfg before they call this.
  if (buildUp && !offer.playing && !offer.cd2) offer.ratio += offer.cfg->Ratio;
  return true;
}

void AdEffect::FirstPrayTap() {
  if (prayed_) return;
  prayed_ = true;
  for (Offer& offer : offers) StartQuiet(offer);
}

void AdEffect::OnClickBless() {
  // Comes before the roll because StartQuiet sets its flag at once: with a usable AdCD2, the very
  // tap that starts the first quiet periods is already blocked.
  FirstPrayTap();
  Offer& offer = Of(OfferType::Bless);
  if (!offer.cfg || Blocked(offer, true)) return;
  const float r = engine::Random::Percent();
  // A miss adds one Ratio, so a Ratio of 5 gives chances of 5, 10 and 15 on successive rolls. A
  // hit leaves the chance alone here; the click callback sets it to 0 and the reward puts it back
  // to Ratio, while a declined offer keeps it.
  if (r < offer.ratio) OpenBlessAd();
  else offer.ratio += offer.cfg->Ratio;
  DebugManager::Log(fmt::format("点击祝福 random:{0}  概率：{1}", r, offer.ratio));
}

void AdEffect::OnClickCat() {
  Offer& offer = Of(OfferType::Cat);
  if (!prayed_ || !offer.cfg || Blocked(offer, true)) return;
  const float r = engine::Random::Percent();
  if (r < offer.ratio) {
    OpenCatAd();
    // Unlike the blessing, a hit puts the chance back and starts a quiet period at once, whether
    // the player then watches or declines.
    offer.ratio = offer.cfg->Ratio;
    StartQuiet(offer);
  } else {
    offer.ratio += offer.cfg->Ratio;
  }
  DebugManager::Log(fmt::format("点击猫身  random:{0}   概率：{1}", r, offer.ratio));
}

// The red bag's chance stays at its Ratio: a miss adds nothing, and Blocked is told not to build
// it up.
void AdEffect::OnClickRedBag() {
  Offer& offer = Of(OfferType::RedBag);
  if (!prayed_ || !offer.cfg || Blocked(offer, false)) return;
  const float r = engine::Random::Percent();
  if (r < offer.ratio) {
    OpenRedBagAd();
    offer.ratio = offer.cfg->Ratio;
    StartQuiet(offer);
  }
  DebugManager::Log(fmt::format("点击红包概率 random:{0}   ：{1}", r, offer.ratio));
}

// ---------------------------------------------------------------- offers

void AdEffect::OpenBlessAd() {
  // The cancel countdown's button leads here too, so the declined state is cleared first; the
  // countdown itself runs on until the reward stops it or it runs out.
  isBlessExist = false;
  if (!clickBlessCfg) return;
  int multiplier = 1;
  if (!Util::TryParseInt(clickBlessCfg->Value, multiplier) || multiplier < 1) {
    Debug::LogError("AdConfig id {0} 的 Value \"{1}\" 不是祈福倍数", clickBlessCfg->id, clickBlessCfg->Value);
    multiplier = 1;
  }
  OfferActions actions;
  actions.click = engine::WhileAlive(this, [this] {
    isBlessAdPlaying = true;
    clickBlessRatio = 0;
  });
  actions.reward = engine::WhileAlive(this, [this, multiplier] {
    isBlessAdPlaying = false;
    clickBlessRatio = clickBlessCfg->Ratio;
    StartBlessAdCD2();
    if (offerRules) offerRules->StartBlessing(multiplier);
    ShowMultiplier(multiplier);
    // The effect's countdown starts before the cancel countdown stops. For a reopened offer with
    // nothing else on screen the count goes 1, 2, 1; the other order would pass 0 and switch the
    // cat effect off for a moment.
    StartCountdown(blessCountdown);
    StopCountdown(blessCancelCountdown);
    StartCooldown(Of(OfferType::Bless));
  });
  actions.cancel = engine::WhileAlive(this, [this] {
    StartCountdown(blessCancelCountdown);
    isBlessExist = true;
  });
  Screens* screens = OfferScreens();
  if (!screens || !RunScreens()) return Debug::LogError("祈福加成界面未接入，奖励无法显示");
  screens->OpenBlessAd(*RunScreens(), clickBlessCfg->Value, std::to_string(clickBlessCfg->EffectTime),
                       std::move(actions));
}

void AdEffect::OpenCatAd() {
  isCatAdExist = false;
  if (!clickCatCfg) return;
  const auto range = Util::ParseStringToIntList(clickCatCfg->Value);
  if (range.empty()) {
    Debug::LogError("AdConfig id {0} 的 Value \"{1}\" 不是 最小,最大 祈福值", clickCatCfg->id, clickCatCfg->Value);
    return;
  }
  // Both bounds included; drawn anew on every opening, from the cancel countdown as well.
  int points = range[0];
  // With "10,20" the draw is Range(10, 21), which can give 20; a single number is used as it
  // stands. For an upper bound of INT_MAX the + 1 would overflow, so that bound itself becomes the
  // gift.
  if (range.size() >= 2) points = range[1] < INT_MAX ? engine::Random::Range(range[0], range[1] + 1) : range[1];
  OfferActions actions;
  actions.click = engine::WhileAlive(this, [this] {
    isCatAdPlaying = true;
    clickCatRatio = 0;
  });
  // The points were fixed when the offer opened, so the player receives the number that was handed
  // to the screen.
  actions.reward = engine::WhileAlive(this, [this, points] {
    isCatAdPlaying = false;
    clickCatRatio = clickCatCfg->Ratio;
    StartCatAdCD2();
    StopCountdown(catCancelCountdown);
    // Added before the redraw so that the main screen can show the new total. The gift counts even
    // when there are no screens to redraw.
    if (Game* game = Game::Of(*this)) game->progression.AddBlessingCnt(points);
    if (Screens* screens = OfferScreens(); screens && RunScreens()) screens->RefreshMainScreen(*RunScreens());
    StartCooldown(Of(OfferType::Cat));
  });
  actions.cancel = engine::WhileAlive(this, [this] {
    StartCountdown(catCancelCountdown);
    isCatAdExist = true;
  });
  Screens* screens = OfferScreens();
  if (!screens || !RunScreens()) return Debug::LogError("招财猫界面未接入，奖励无法显示");
  screens->OpenCatAd(*RunScreens(), std::to_string(points), std::move(actions));
}

void AdEffect::OpenRedBagAd() {
  isRedBagExist = false;
  if (!clickRedBagCfg) return;
  StartCountdown(redBagCountdown);
  StopCountdown(redbagCancelCountdown);
  // The cool-down counts from the start of the rain.
  StartCooldown(Of(OfferType::RedBag));
  Screens* screens = OfferScreens();
  if (!screens || !RunScreens()) return Debug::LogError("红包雨界面未接入");
  screens->OpenRedBagRain(*RunScreens());
}

void AdEffect::Reset() {
  // Only the chances and the two timing flags change here; exist, playing, prayed_ and the
  // countdowns on screen stay as they are.
  for (Offer& offer : offers) {
    offer.ratio = RatioOf(offer.cfg);
    StartQuiet(offer);
  }
  for (Offer& offer : offers) offer.cd = false;
}
