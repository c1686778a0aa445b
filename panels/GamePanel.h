#pragma once
// The main screen: the pray button and its floating points, the level bar, the red bag, the row of random
// titles, the chosen cat, the wish button with its badge and the buttons that open every other screen.
// It keeps no progression state of its own: everything it shows is read from GameManager. Created once by
// the game's start-up and never exited; other screens refresh it through the run's panel manager.
#include "engine/Math.h"
#include "ui/BasePanel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Button;
class Countdown;
class GameObject;
class Image;
class Text;
struct AudioClip;
} // namespace engine
class Game;
class UIManager;
class RoleSpineMgr;
class FillTween;

class GamePanel : public BasePanel {
public:
  // The panel manager's main screen once it has been made; none before (other screens never make it).
  // The main screen of the panel manager, while it exists.
  static GamePanel* Existing(const UIManager* ui);

  // ---- designer-set widgets, objects and sounds ----
  engine::Text* LvCnt = nullptr;
  engine::Image* LvFill = nullptr;
  engine::Text* blessingCnt = nullptr;
  engine::Countdown* countDown = nullptr; // the automatic blessing's timer
  // Handed to the ad offer scheduler on the first frame.
  engine::Countdown* blessAdCountDown = nullptr;
  engine::Countdown* redBagAdCountDown = nullptr;
  engine::Countdown* blessCancelCountdown = nullptr;
  engine::Countdown* catCancelCountdown = nullptr;
  engine::Countdown* redbagCancelCountdown = nullptr;
  engine::GameObject* addParent = nullptr; // pool of floating point texts: Text + FeedbackPlayer each
  engine::Button* goBtn = nullptr;
  engine::Button* wishBtn = nullptr; // child "New": the badge of new wishes
  engine::Button* wishTwin = nullptr;
  engine::Button* wishTwinBlock = nullptr;
  engine::Button* wishListBtn = nullptr;
  engine::Button* blessingBtn = nullptr;
  engine::Button* blessingBagBtn = nullptr;
  engine::Button* rankBtn = nullptr;
  engine::Button* friendsRankBtn = nullptr;
  engine::Button* copyJoyBtn = nullptr;
  engine::Button* trusureBagBtn = nullptr;
  engine::Button* resetBtn = nullptr;
  engine::Button* settingBtn = nullptr;
  engine::Button* infoBtn = nullptr;
  engine::Button* signInBtn = nullptr; // child "New": the badge of a claim waiting today
  engine::GameObject* hotPotBtn = nullptr;
  std::vector<engine::GameObject*> titles; // slots with "Name", "Light" and "tx_YXYY"
  RoleSpineMgr* spineMgr = nullptr;
  engine::GameObject* cat = nullptr; // first child: the cat's character; carries the cat button
  engine::Image* leftCouplet = nullptr;
  engine::Image* rightCouplet = nullptr;
  engine::Image* titleImg = nullptr;
  engine::Image* bg = nullptr;
  std::shared_ptr<engine::AudioClip> finishTitleAudio;
  std::shared_ptr<engine::AudioClip> getRedBagAudio;
  std::shared_ptr<engine::AudioClip> allTitleGotAudio;
  engine::GameObject* redBag = nullptr; // a button and the child "Text" with the count
  engine::GameObject* catEffect = nullptr;
  // Feedback the player gets for what is earned: the pray tap's sounds (one at random), the bursts of a
  // level gained, the badge that pops, and the "+N" with its coins of points that arrive in one lump.
  std::vector<std::shared_ptr<engine::AudioClip>> tapAudios;
  std::vector<engine::GameObject*> levelEffects;
  engine::GameObject* levelBadge = nullptr;
  engine::GameObject* lumpText = nullptr;
  engine::GameObject* coinBurst = nullptr;

  const std::string addStr = "+";
  // Set while a fresh row waits for its first tap; every run starts with it set.
  bool isRandomTitleHide = true;
  Game* game = nullptr;

  const char* TypeName() const override { return "GamePanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;
  void OnEnter() override;

  void OnClickGo();
  // Whether the player is in the middle of praying: a pray tap within the last `seconds`, or the automatic
  // blessing running. Offers wait for a pause so the taps being made are not caught by an opening screen.
  bool Praying(double seconds) const;
  void OnClickRedBag();
  void UpdateUI();
  void UpdateExp();
  void UpdateBlessingTxt();
  void UpdateRedBag();
  void UpdateRandomTitle();
  void ShowRandomTitles();
  void AfterGetTitle();
  void UpdateCat(int catId);
  void UpdateWishRed();
  void PlayTween();
  void PlayRedBagTween();
  void AutoClick();

  // Points that arrived in one lump (shared joy, the cat's gift, the reset's bonus) since the bar was last
  // drawn: they rise as "+N" over the bar with a burst of coins and a sound, and the bar fills to its new
  // place. UpdateUI calls it; nothing happens when no points came.
  void ShowLump(long long points);
  // The row of random titles was drawn afresh by the game manager.
  void OnRandomTitlesDrawn();
  // The row is lit: the wish screen opened from this screen draws a fresh row.
  bool wishArmed() const { return wishArmed_; }

private:
  void AllLitAction();
  // Back from the all-lit state: the twin and its overlay hidden, the pray button on, the wish disarmed.
  void LeaveAllLit();
  void WireButtons();
  void ShowFloatingText(int points, int ratio);
  // The points added since the bar was last drawn, across the levels gained in between.
  long long PointsSinceShown() const;
  void PlayLevelGained();
  void PlayTapSound();

  struct Lump {
    long long points = 0;
    float fromFill = 0; // where the bar stood
    bool levelRose = false;
  };
  void PlayLump(const Lump& lump);
  void ShowLumpWhenSeen(const Lump& lump);
  std::optional<Lump> pendingLump_; // waits for the ready notice over the main screen to close

  double lastPrayTap_ = -1e9;         // game time of the last pray tap
  int shownLevel_ = 0;               // what the bar showed when it was last drawn
  long long shownPointsAdded_ = 0;   // the game manager's points added when the bar was last drawn
  int floatLane_ = 0;                 // where the next floating text rises
  unsigned tapSeed_ = 0x9e3779b9u;    // the tap sound's own choice, apart from the game's random source
  FillTween* fillTween_ = nullptr;
  bool wishArmed_ = false; // the row is lit: the wish screen opened from here draws a fresh one
  bool started_ = false;   // its first frame has run
  bool fittingTitles_ = false;
};

// Designer helpers of the main screen's template: events bound in the template show or hide an object
// (the automatic blessing's indicator hides when its countdown ends).
class ObjectSwitch : public engine::Component {
public:
  const char* TypeName() const override { return "ObjectSwitch"; }
  void Show();
  void Hide();
};

// Registers the main screen and its designer-bindable methods with the prefab loader.
void RegisterGamePanel();
