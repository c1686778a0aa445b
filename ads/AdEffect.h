#pragma once
// The scheduler of the main screen's three offers: the blessing multiplier and the cat's gift of points,
// both paid for with a rewarded video, and the red-bag rain. Taps of the pray button, taps on the cat and
// closed award panels roll the offers; their chances grow as the player keeps tapping and are blocked by
// cool-downs and random quiet periods. A declined offer stays available for a while as a countdown button
// on the main screen. Nothing here is stored: every run starts afresh.
//
// A scene component; it hands itself to its run's game (Game::adEffect) when it is created. The main screen
// gives it five countdown displays (each a child of a holder object that is shown and hidden with it; the
// holders of the three cancel countdowns are buttons) and its cat effect, which is shown exactly while at
// least one of the five countdowns is.
//
// The offer screens live above this layer: their library hands the scheduler its Screens.
#include "config/Config.h"
#include "engine/Component.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class OfferRules;
class UIManager;
namespace engine {
class Countdown;
class GameObject;
} // namespace engine

class AdEffect : public engine::Component {
public:
  using Action = std::function<void()>;
  using Row = std::shared_ptr<const AdConfig>;

  // What an offer screen is given: run when the player chooses to watch (before the video is asked for),
  // the reward handed to the video as its pending reward, and run after the player declined.
  struct OfferActions {
    Action click;
    Action reward;
    Action cancel;
  };

  // What the scheduler asks of the offer screens above it: the run's, which the run hands its ad layer
  // (AdLayer::offerScreens); without them an offer is logged and not shown. A test hands its own.
  class Screens {
  public:
    virtual ~Screens() = default;
    // Each on the run's screens (the scheduler's game's panel manager).
    // Pushes the blessing offer with the multiplier and the seconds it lasts.
    virtual void OpenBlessAd(UIManager& ui, const std::string& txt, const std::string& count, OfferActions actions) = 0;
    // Pushes the cat offer with the points.
    virtual void OpenCatAd(UIManager& ui, const std::string& txt, OfferActions actions) = 0;
    virtual void OpenRedBagRain(UIManager& ui) = 0;
    // Redraws the main screen (points, level, red bags) after the cat's gift.
    virtual void RefreshMainScreen(UIManager& ui) = 0;
  };

  // The AdConfig "Type" of each offer.
  enum class OfferType { Bless = 1, RedBag = 2, Cat = 3 };
  // One offer's row and state; the three differ only in their row and in how a roll pays out.
  struct Offer {
    OfferType type;
    Row cfg;
    float ratio = 0;      // the current chance, in percent
    bool cd = false;      // cool-down after a reward
    bool cd2 = false;     // a quiet period
    bool exist = false;   // a declined offer is still available (its cancel countdown runs)
    bool playing = false; // the player chose to watch and the reward has not arrived yet
  };
  // In the order the offers take their rows at creation.
  std::array<Offer, 3> offers{Offer{OfferType::Bless}, Offer{OfferType::Cat}, Offer{OfferType::RedBag}};
  Offer& Of(OfferType type);

  // ---- the blessing offer ----
  Row& clickBlessCfg = offers[0].cfg;
  float& clickBlessRatio = offers[0].ratio;
  bool& isBlessExist = offers[0].exist;
  bool& isBlessAdPlaying = offers[0].playing;
  engine::Countdown* blessCountdown = nullptr;
  // ---- the cat offer ----
  Row& clickCatCfg = offers[1].cfg;
  float& clickCatRatio = offers[1].ratio;
  bool& isCatAdExist = offers[1].exist;
  bool& isCatAdPlaying = offers[1].playing;
  // ---- the red-bag offer ----
  Row& clickRedBagCfg = offers[2].cfg; // the rain reads its EffectTime and Value
  float& clickRedBagRatio = offers[2].ratio;
  bool& isRedBagExist = offers[2].exist;
  engine::Countdown* redBagCountdown = nullptr;
  // ---- the main screen's widgets ----
  engine::Countdown* blessCancelCountdown = nullptr;
  engine::Countdown* catCancelCountdown = nullptr;
  engine::Countdown* redbagCancelCountdown = nullptr;
  engine::GameObject* catEffect = nullptr;
  int activeAdCnt = 0; // how many of the five countdowns are shown
  // The game's offer rules: the blessing offer sets the tap multiplier there while its effect runs. Found
  // at creation; none (a scene without the game) leaves taps plain.
  OfferRules* offerRules = nullptr;

  const char* TypeName() const override { return "AdEffect"; }
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void Init(engine::Countdown* blessCountdown, engine::Countdown* redBagCountdown,
            engine::Countdown* blessCancelCountdown, engine::Countdown* catCancelCountdown,
            engine::Countdown* redbagCancelCountdown, engine::GameObject* catEffect);

  // The three triggers. No offer rolls before the run's first pray tap, which starts the first quiet periods.
  void OnClickBless();
  void OnClickCat();
  void OnClickRedBag();

  void OpenBlessAd();
  void OpenCatAd();
  void OpenRedBagAd();

  void StartBlessAdCD2();
  void StartCatAdCD2();
  void StartRedBagAdCD2();

  void InitBlessAdEffect(engine::Countdown* countdown);
  void InitRedBagAdEffect(engine::Countdown* countdown);
  void InitBlessCancelCountDown(engine::Countdown* countdown);
  void InitCatCancelCountDown(engine::Countdown* countdown);
  void InitRedBagCancelCountDown(engine::Countdown* countdown);

  // Shows the countdown's holder, restarts it and shows the cat effect.
  void StartCountdown(engine::Countdown* countdown);
  // Stops the countdown and hides its holder.
  void StopCountdown(engine::Countdown* countdown);
  // One countdown fewer on screen; the cat effect goes when none is left.
  void HideCatEffect();
  // The running multiplier on the blessing countdown's holder (its text "Title", when it has one).
  void ShowMultiplier(int multiplier);

  // The three chances back at their Ratio, three new quiet periods, no cool-downs.
  void Reset();

  // Whether the countdown's holder is shown.
  static bool IsShown(const engine::Countdown* countdown);
  // The object shown and hidden with a countdown: its parent (the countdown itself when it has none).
  static engine::GameObject* Holder(const engine::Countdown* countdown);

  // The run's first pray tap (OnClickBless makes it): the first quiet periods start, and rolls may follow.
  void FirstPrayTap();

private:
  bool prayed_ = false;

  // The panel manager of the run it belongs to, and the offer screens the run handed its ad layer; none
  // outside a run.
  UIManager* RunScreens() const;
  Screens* OfferScreens() const;

  // A quiet period of the offer, when its row gives one; a cool-down from its row's AdCD.
  void StartQuiet(Offer& offer);
  void StartCooldown(Offer& offer);
  // Taps on through a cool-down or past a declined offer build the chance up; a quiet period and a video
  // being watched do not. Answers whether the offer is blocked from a roll.
  bool Blocked(Offer& offer, bool buildUp);
  // Hides a shown countdown's holder and counts it off (HideCatEffect); a hidden one stays as it is.
  void HideCountdown(engine::Countdown* countdown);
  void WireCancel(engine::Countdown* countdown, Offer& offer, void (AdEffect::*open)(), const char* name);
};

// Registers the AdEffect component and the table checks of the ad offers' rows (call once before the
// scene loads, so that the start-up's table check includes them).
void RegisterAdEffect();
