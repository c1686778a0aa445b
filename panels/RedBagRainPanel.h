#pragma once
// The red-bag rain: red bags fall for a fixed number of seconds and every tap of the catch button catches
// one with a fixed chance. When the time is up each red bag caught becomes a title (first a number of
// titles of the current row, so that the row gets lit, the rest from the rain's drop); the titles are
// added to the owned ones, lit in the row and listed on the result view. The screen plays the second music
// track while it is open.
//
// Waiting (OnEnter) -> raining (OnStart) -> result (AfterRain, the countdown's end) -> closed (OnExit).
#include "config/OrderedDict.h"
#include "engine/Math.h"
#include "ui/BasePanel.h"

#include <memory>
#include <vector>

namespace engine {
class Button;
class Countdown;
class FeedbackPlayer;
class GameObject;
class Text;
struct Prefab;
} // namespace engine
class Game;

class RedBagRainPanel : public BasePanel {
public:
  // ---- designer-set ----
  engine::GameObject* rainTran = nullptr;   // the rain view: waiting and raining
  engine::GameObject* resultTran = nullptr; // the result view
  engine::Button* startBtn = nullptr;
  engine::Button* getBtn = nullptr; // the catch button
  engine::Button* okBtn = nullptr;
  engine::GameObject* redBag = nullptr; // the caught count: child "Text" shows "+N"; a feedback player on it
  engine::Countdown* countdown = nullptr;
  engine::GameObject* content = nullptr; // result rows; its child "0" is the row template
  engine::Text* resultCnt = nullptr;
  engine::FeedbackPlayer* resultFeedback = nullptr;
  engine::GameObject* dropParent = nullptr; // three layers of falling red bags, shown while it rains
  engine::GameObject* dropParent2 = nullptr;
  engine::GameObject* dropParent3 = nullptr;
  engine::GameObject* dropDestinationParent = nullptr;
  engine::GameObject* emptyTip = nullptr; // shown on the result view when nothing was won
  engine::GameObject* wonTip = nullptr;   // shown on the result view when something was won
  engine::GameObject* banner = nullptr;   // "the rain is coming", played as the rain view opens
  // The template of one result row (the engine cannot copy a live object, so rows beyond the template's
  // are made from this).
  std::shared_ptr<engine::Prefab> rowTemplate;

  // Filled on the first frame with the layers' children and their positions; kept for the designer.
  std::vector<engine::GameObject*> drops, drops2, drops3, dropDestinations;
  std::vector<engine::Vector2> dropsPos, drops2Pos, drops3Pos;

  int ratio = 0;   // chance in percent that a tap catches a red bag
  int getCnts = 0; // caught in the current rain
  Game* game = nullptr;

  const char* TypeName() const override { return "RedBagRainPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;
  void OnEnter() override;
  void OnExit() override;
  void Update() override;
  // The rain view opens over the award the player was tapping away, and the result closes back onto the
  // main screen: neither takes nor passes on those taps.
  double touchGuard() const override { return 0.4; }
  void OnBackKey() override;

  // How long the result ignores touches after it appears (the catch button's taps run on).
  static constexpr double kResultGuard = 0.8;

  void OnStart();
  void OnGet();
  void AfterRain();
  void UpdateRedBagCnt();

  // The titles of the last rain: title id -> number won, in the order first won.
  const OrderedDict<int, int>& lastResult() const { return result_; }

private:
  // The title of the row of random titles chosen for one fixed drop; 0 when there is none.
  int FixedDrop();
  // The title of one draw of the rain's drop; 0 when the drop gives nothing.
  int RandomDrop(int dropId);
  void ShowResultRows();
  // Fits the shown rows into the list (columns, cell size, the list's and the frame's height).
  void LayOutResult(int shown);
  engine::GameObject* RowAt(int index, engine::GameObject* templ);
  void ShowDrops(bool shown);

  OrderedDict<int, int> result_;
  int lastTick_ = 0;       // the whole second of the last tick of the closing seconds
  float frameChrome_ = -1; // the result frame's height besides its list, as the template has it
};

// One layer of falling red bags: every child falls at the layer's speed with a little sway and spin and
// comes back in at the top once it has left the layer at the bottom. Runs only while the layer is shown.
// Its own fixed phases keep the game's random source for the game.
class RainFall : public engine::Component {
public:
  float speed = 600;  // canvas units per second
  float sway = 30;    // sideways amplitude
  float spin = 12;    // degrees of rocking
  float margin = 200; // how far above and below the layer a red bag turns round

  const char* TypeName() const override { return "RainFall"; }
  void Bind(engine::Binder& b) override;
  void Start() override;
  void Update() override;

private:
  struct Drop {
    engine::GameObject* object;
    engine::Vector2 home;
    float phase;
    float pace; // speed factor of this red bag
  };
  void Collect();
  std::vector<Drop> drops_;
  double t_ = 0;
};
