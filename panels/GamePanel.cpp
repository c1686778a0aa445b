#include "panels/GamePanel.h"

#include "ads/AdEffect.h"
#include "ads/LocalAdNetwork.h"
#include "config/ConfigLoader.h"
#include "config/Util.h"
#include "core/GameManager.h"
#include "engine/Countdown.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Time.h"
#include "engine/Widgets.h"
#include "fx/RoleSpineMgr.h"
#include "fx/Tweens.h"
#include "panels/Sfx.h"
#include "panels/WishPanel.h"
#include "ui/ButtonWiring.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"


#include <string>

using engine::Debug;
using engine::GameObject;

namespace {

constexpr int kAutoClickSeconds = 1; // ConstConfig: how long the automatic blessing runs
constexpr int kAutoClickRate = 4;    // ConstConfig: automatic taps per second
constexpr int kFloatFontSize = 72;
constexpr int kFloatFontSizeBoosted = 120;

int ConstValue(int id) {
  auto row = ConfigLoader::GetConfig<ConstConfig>(id);
  return row ? static_cast<int>(row->value) : 0;
}

void SetShown(GameObject* o, bool shown) {
  if (o) o->SetActive(shown);
}

template <class C> void SetShown(C* c, bool shown) {
  if (c) c->gameObject()->SetActive(shown);
}

GameObject* Child(GameObject* parent, const char* name) {
  if (!parent) return nullptr;
  GameObject* child = parent->Find(name);
  if (!child) Debug::LogError("主界面 {0} 缺少子物体 {1}", parent->Path(), name);
  return child;
}

// Plays a feedback object of the template from its start (it hides itself when it ends).
void PlayFx(GameObject* o) {
  if (!o) return;
  o->SetActive(true);
  if (auto* player = o->GetComponent<engine::FeedbackPlayer>()) {
    player->Initialization();
    player->SetEnabled(true);
    player->PlayFeedbacks();
  }
}

// Where successive floating texts rise, around the pray button's centre: quick taps never stack.
constexpr engine::Vector2 kFloatLanes[] = {{0, 0},    {-150, 40},  {140, -30}, {-70, -60},
                                           {190, 30}, {-200, -20}, {80, 60}};

// The offer buttons name the blessing multiplier the table gives ("三倍祈福"), not a fixed word for it.
void NameTheMultiplier(GameObject* panel) {
  int ratio = 0;
  if (const auto* rows = ConfigLoader::GetConfigsList<AdConfig>())
    for (const auto& row : *rows)
      if (row && row->Type == 1 && Util::TryParseInt(row->Value, ratio)) break;
  if (ratio < 2) return;
  static const char* const kNumerals[] = {"", "", "双", "三", "四", "五", "六", "七", "八", "九", "十"};
  const std::string n = ratio <= 10 ? kNumerals[ratio] : "×" + std::to_string(ratio);
  auto set = [panel](const char* path, const std::string& text) {
    if (GameObject* o = panel->Find(path))
      if (auto* t = o->GetComponent<engine::Text>()) t->SetText(text);
  };
  set("AdBar/BlessCancel/Title", n + "倍祈福");
  set("AdBar/BlessAd/Title", "福气" + n + "倍中");
}

// The last segment of a resource path: the name a template's instance is given.
std::string TemplateName(const engine::Prefab& prefab) {
  const auto slash = prefab.name.find_last_of('/');
  return slash == std::string::npos ? prefab.name : prefab.name.substr(slash + 1);
}

} // namespace

// The ad offer scheduler, reached through the run's game (Game::adEffect). Without one (a scene without the
// scheduler) there are no offers.
namespace panel_ads {
void OnClickBless(Game* m) {
  if (m && m->adEffect) m->adEffect->OnClickBless();
}
void OnClickCat(Game* m) {
  if (m && m->adEffect) m->adEffect->OnClickCat();
}
void OnClickRedBag(Game* m) {
  if (m && m->adEffect) m->adEffect->OnClickRedBag();
}
void Init(Game* m, engine::Countdown* bless, engine::Countdown* redBag, engine::Countdown* blessCancel,
          engine::Countdown* catCancel, engine::Countdown* redBagCancel, GameObject* catEffect) {
  if (m && m->adEffect) m->adEffect->Init(bless, redBag, blessCancel, catCancel, redBagCancel, catEffect);
}
} // namespace panel_ads

void GamePanel::Bind(engine::Binder& b) {
  b.Field("LvCnt", LvCnt);
  b.Field("LvFill", LvFill);
  b.Field("blessingCnt", blessingCnt);
  b.Field("countDown", countDown);
  b.Field("blessAdCountDown", blessAdCountDown);
  b.Field("redBagAdCountDown", redBagAdCountDown);
  b.Field("blessCancelCountdown", blessCancelCountdown);
  b.Field("catCancelCountdown", catCancelCountdown);
  b.Field("redbagCancelCountdown", redbagCancelCountdown);
  b.Field("addParent", addParent);
  b.Field("goBtn", goBtn);
  b.Field("wishBtn", wishBtn);
  b.Field("wishTwin", wishTwin);
  b.Field("wishTwinBlock", wishTwinBlock);
  b.Field("wishListBtn", wishListBtn);
  b.Field("blessingBtn", blessingBtn);
  b.Field("blessingBagBtn", blessingBagBtn);
  b.Field("rankBtn", rankBtn);
  b.Field("friendsRankBtn", friendsRankBtn);
  b.Field("copyJoyBtn", copyJoyBtn);
  b.Field("trusureBagBtn", trusureBagBtn);
  b.Field("resetBtn", resetBtn);
  b.Field("settingBtn", settingBtn);
  b.Field("infoBtn", infoBtn);
  b.Field("signInBtn", signInBtn);
  b.Field("hotPotBtn", hotPotBtn);
  b.Field("titles", titles);
  b.Field("spineMgr", spineMgr);
  b.Field("cat", cat);
  b.Field("leftCouplet", leftCouplet);
  b.Field("rightCouplet", rightCouplet);
  b.Field("titleImg", titleImg);
  b.Field("bg", bg);
  b.Field("finishTitleAudio", finishTitleAudio);
  b.Field("getRedBagAudio", getRedBagAudio);
  b.Field("allTitleGotAudio", allTitleGotAudio);
  b.Field("redBag", redBag);
  b.Field("catEffect", catEffect);
  b.Field("isRandomTitleHide", isRandomTitleHide);
  b.Field("tapAudios", tapAudios);
  b.Field("levelEffects", levelEffects);
  b.Field("levelBadge", levelBadge);
  b.Field("lumpText", lumpText);
  b.Field("coinBurst", coinBurst);
}

void GamePanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
}

void GamePanel::OnEnter() {
  BasePanel::OnEnter();
  // Pushed again when the game starts over from the store (a cloud restore): show what the store holds now.
  if (!started_) return;
  UpdateUI();
  UpdateCat(game ? game->store.GetUsingCatId() : 1);
  UpdateWishRed();
}

void GamePanel::Start() {
  if (LvFill) fillTween_ = LvFill->gameObject()->AddComponent<FillTween>();
  NameTheMultiplier(gameObject());
  SetShown(hotPotBtn, false);
  UpdateRedBag();
  PlayTween();
  WireButtons();
  if (addParent)
    for (int i = 0; i < addParent->childCount(); ++i)
      addParent->GetChild(i)->SetActive(false);
  UpdateExp();
  UpdateBlessingTxt();
  UpdateRandomTitle();
  ShowRandomTitles();
  UpdateCat(game ? game->store.GetUsingCatId() : 1);
  panel_ads::Init(game, blessAdCountDown, redBagAdCountDown, blessCancelCountdown, catCancelCountdown,
                  redbagCancelCountdown, catEffect);
  if (cat) {
    if (auto* button = cat->GetComponent<engine::Button>()) {
      engine::ListenerKey key{this, "OnClickCat"};
      button->onClick.RemoveListener(key);
      button->onClick.AddListener(key, [this] { panel_ads::OnClickCat(game); });
    } else {
      Debug::LogError("主界面的猫咪 {0} 没有按钮", cat->Path());
    }
  }
  if (BasePanel* ready = game ? game->ui.PushPanel(UIPanelType::ReadyPanel) : nullptr)
    ready->closeCallback = [this] { ShowRandomTitles(); };
  UpdateWishRed();
  SetShown(catEffect, false);
  started_ = true;
}

GamePanel* GamePanel::Existing(const UIManager* ui) {
  return ui ? dynamic_cast<GamePanel*>(ui->FindPanel(UIPanelType::GamePanel)) : nullptr;
}

void GamePanel::WireButtons() {
  auto wire = [this](engine::Button* button, const char* name, std::function<void()> action) {
    WireButton(button, this, "GamePanel", name, std::move(action));
  };
  auto push = [this](UIPanelType type) {
    return [this, type] {
      if (game) game->ui.PushPanel(type);
    };
  };
  wire(goBtn, "goBtn", [this] { OnClickGo(); });
  wire(redBag ? redBag->GetComponent<engine::Button>() : nullptr, "redBag", [this] { OnClickRedBag(); });
  // A lit row's wish screen draws the fresh row as it opens.
  auto wish = [this] {
    if (game) WishPanel::Open(game->ui, wishArmed_ ? std::function<void()>([this] { AllLitAction(); }) : nullptr);
  };
  wire(wishBtn, "wishBtn", wish);
  wire(wishTwin, "wishTwin", wish);
  wire(rankBtn, "rankBtn", push(UIPanelType::RankPanel));
  wire(friendsRankBtn, "friendsRankBtn", push(UIPanelType::FriendsRankPanel));
  wire(wishListBtn, "wishListBtn", push(UIPanelType::WishListPanel));
  wire(copyJoyBtn, "copyJoyBtn", push(UIPanelType::CopyJoyPanel));
  wire(blessingBtn, "blessingBtn", push(UIPanelType::BlessingPanel));
  wire(trusureBagBtn, "trusureBagBtn", push(UIPanelType::TreasureBagPanel));
  wire(resetBtn, "resetBtn", push(UIPanelType::ResetPanel));
  wire(blessingBagBtn, "blessingBagBtn", push(UIPanelType::BlessingBagPanel));
  wire(infoBtn, "infoBtn", push(UIPanelType::InfoPanel));
  wire(settingBtn, "settingBtn", push(UIPanelType::SettingPanel));
  wire(signInBtn, "signInBtn", push(UIPanelType::SignInPanel));
}

bool GamePanel::Praying(double seconds) const {
  return engine::Time::time - lastPrayTap_ < seconds || (hotPotBtn && hotPotBtn->activeSelf());
}

void GamePanel::OnClickGo() {
  if (!game) return;
  lastPrayTap_ = engine::Time::time;
  const int ratio = game->offers.blessAdRatio;
  const int points = game->offers.TapPoints(game->progression.CurClickReward);
  const bool gained = game->progression.AddBlessingCnt(points);
  UpdateBlessingTxt();
  UpdateExp();
  PlayTapSound();
  ShowFloatingText(points, ratio);
  if (isRandomTitleHide) {
    ShowRandomTitles();
    game->audio.PlaySound(finishTitleAudio);
    isRandomTitleHide = false;
  }
  UpdateRedBag();
  if (gained) {
    PlayRedBagTween();
    game->audio.PlaySound(getRedBagAudio);
    PlayLevelGained();
  }
  panel_ads::OnClickBless(game);
}

void GamePanel::PlayTapSound() {
  if (tapAudios.empty()) return;
  tapSeed_ = tapSeed_ * 1664525u + 1013904223u;
  game->audio.PlaySound(tapAudios[(tapSeed_ >> 16) % tapAudios.size()]);
}

void GamePanel::PlayLevelGained() {
  for (GameObject* fx : levelEffects)
    PlayFx(fx);
  // The badge pops; its spring brings it back.
  if (levelBadge) levelBadge->rect.SetLocalScale({1.35f, 1.35f});
}

long long GamePanel::PointsSinceShown() const {
  // A restore re-reads the counters without adding points: nothing to show then.
  if (!game || game->progression.CurLevel < shownLevel_ || shownLevel_ <= 0) return 0;
  return game->progression.PointsAdded() - shownPointsAdded_;
}

void GamePanel::ShowLump(long long points) {
  if (points <= 0 || !game) return;
  const Lump lump{points, LvFill ? LvFill->fillAmount() : 0.0f, game->progression.CurLevel > shownLevel_};
  // A frame later, once whoever gave the points has opened what it opens.
  After(0.0f, [this, lump] { ShowLumpWhenSeen(lump); });
}

void GamePanel::ShowLumpWhenSeen(const Lump& lump) {
  // A video pays before its end card closes: the points rise, and sound, once the player is back.
  if (engine::Engine::Get().FindRoot(ads::kAdOverlayName)) {
    After(0.1f, [this, lump] { ShowLumpWhenSeen(lump); });
    return;
  }
  // The reset's bonus comes with the ready notice over this screen, and is shown when the notice closes.
  BasePanel* ready = game ? game->ui.FindPanel(UIPanelType::ReadyPanel) : nullptr;
  if (ready && ready->entered())
    pendingLump_ = lump;
  else
    PlayLump(lump);
}

void GamePanel::PlayLump(const Lump& lump) {
  if (lumpText) {
    if (auto* text = lumpText->GetComponentInChildren<engine::Text>(true))
      text->SetText(addStr + std::to_string(lump.points));
    PlayFx(lumpText);
  }
  if (coinBurst)
    for (int i = 0; i < coinBurst->childCount(); ++i)
      PlayFx(coinBurst->GetChild(i));
  sfx::Play(gameObject(), sfx::kCoins);
  if (fillTween_ && LvFill && game) {
    const float to = game->progression.CurNeedExp == 0 ? 1.0f
                                                       : static_cast<float>(game->progression.CurClickCnt) /
                                                             static_cast<float>(game->progression.CurNeedExp);
    fillTween_->Play(lump.levelRose ? 0.0f : lump.fromFill, to);
  }
  if (lump.levelRose) PlayLevelGained();
}

void GamePanel::ShowFloatingText(int points, int ratio) {
  if (!addParent) return;
  for (int i = 0; i < addParent->childCount(); ++i) {
    GameObject* item = addParent->GetChild(i);
    if (item->activeSelf()) continue;
    item->rect.SetAnchoredPosition(kFloatLanes[floatLane_]);
    floatLane_ = (floatLane_ + 1) % static_cast<int>(std::size(kFloatLanes));
    if (auto* text = item->GetComponentInChildren<engine::Text>(true)) {
      text->SetText(addStr + std::to_string(points));
      text->SetFontSize(ratio >= 2 ? kFloatFontSizeBoosted : kFloatFontSize);
    }
    item->SetActive(true);
    if (auto* player = item->GetComponent<engine::FeedbackPlayer>()) {
      player->Initialization();
      player->SetEnabled(true);
      player->PlayFeedbacks();
    }
    return;
  }
  // Every text of the pool is still floating: the tap counts without one.
}

void GamePanel::OnClickRedBag() {
  if (!game) return;
  // The title, its count and the red bag spent are one store operation.
  engine::PlayerPrefsScope scope;
  sfx::Play(gameObject(), sfx::kRedBagOpen);
  game->progression.GetTitle();
  if (BasePanel* award = game ? game->ui.GetPanel(UIPanelType::GetBlessNamePanel) : nullptr)
    award->closeCallback = [this] { panel_ads::OnClickRedBag(game); };
  PlayerStore::SaveIntData(StoreKeys::RedBag, PlayerStore::GetIntData(StoreKeys::RedBag, 0) - 1);
  game->progression.CurRedBagCnt -= 1;
  UpdateRedBag();
}

void GamePanel::UpdateRedBag() {
  if (!redBag || !game) return;
  redBag->SetActive(game->progression.CurRedBagCnt > 0);
  if (auto* count = Child(redBag, "Text"))
    if (auto* text = count->GetComponent<engine::Text>())
      text->SetText("x" + std::to_string(game->progression.CurRedBagCnt));
}

void GamePanel::PlayTween() {
  if (game && game->progression.CurRedBagCnt > 0) PlayRedBagTween();
}

void GamePanel::PlayRedBagTween() {
  if (redBag) redBag->rect.SetLocalScale({0.7f, 0.7f});
}

void GamePanel::UpdateExp() {
  if (!game) return;
  const float fill = game->progression.CurNeedExp == 0 ? 1.0f
                                                       : static_cast<float>(game->progression.CurClickCnt) /
                                                             static_cast<float>(game->progression.CurNeedExp);
  if (fillTween_ && fillTween_->running())
    fillTween_->Retarget(fill);
  else if (LvFill)
    LvFill->SetFillAmount(fill);
  if (LvCnt) LvCnt->SetText(std::to_string(game->progression.CurLevel));
  shownLevel_ = game->progression.CurLevel;
  shownPointsAdded_ = game->progression.PointsAdded();
}

void GamePanel::UpdateBlessingTxt() {
  if (!game || !blessingCnt) return;
  blessingCnt->SetText(std::to_string(game->progression.CurClickCnt) + "/" +
                       std::to_string(game->progression.CurNeedExp));
}

void GamePanel::UpdateUI() {
  UpdateRandomTitle();
  if (isRandomTitleHide) ShowRandomTitles();
  ShowLump(PointsSinceShown());
  UpdateExp();
  UpdateBlessingTxt();
  UpdateRedBag();
}

void GamePanel::OnRandomTitlesDrawn() {
  isRandomTitleHide = true;
  UpdateUI();
}

void GamePanel::UpdateRandomTitle() {
  if (!game) return;
  if (game->progression.randomTitles.size() > titles.size() && !fittingTitles_) {
    // A stored row longer than the slots (a broken cloud copy): the manager logs it and draws a fresh one,
    // which redraws this screen through the screens' RandomTitlesDrawn.
    fittingTitles_ = true;
    const bool kept = game->progression.FitRandomTitles(titles.size());
    fittingTitles_ = false;
    if (!kept) return;
  }
  bool allLit = !game->progression.randomTitles.empty();
  std::size_t i = 0;
  for (const auto& [name, value] : game->progression.randomTitles) {
    // Only when the designer's drop itself gives more titles than the template has slots.
    if (i >= titles.size()) break;
    GameObject* slot = titles[i++];
    if (!slot) continue;
    if (auto* nameObj = Child(slot, "Name"))
      if (auto* text = nameObj->GetComponent<engine::Text>()) text->SetText(name);
    SetShown(Child(slot, "Light"), true);
    const bool lit = value == "1";
    SetShown(Child(slot, "tx_YXYY"), lit);
    slot->SetActive(true);
    allLit = allLit && lit;
  }
  if (!allLit) {
    // Also a row drawn afresh while the last one was lit, by the paid reset as much as by the wish screen:
    // the pray button works again and the wish screen must not draw another row over this one.
    LeaveAllLit();
    return;
  }
  if (goBtn) goBtn->SetEnabled(false);
  SetShown(wishTwin, true);
  SetShown(wishTwinBlock, true);
  // A lit row pays one wish, recorded with the row in the store; later redraws and restarts only keep the
  // all-lit state.
  if (game->progression.PayLitRowWish()) game->audio.PlaySound(allTitleGotAudio);
  wishArmed_ = true;
}

void GamePanel::LeaveAllLit() {
  SetShown(wishTwin, false);
  SetShown(wishTwinBlock, false);
  if (goBtn) goBtn->SetEnabled(true);
  wishArmed_ = false;
}

void GamePanel::AllLitAction() {
  LeaveAllLit();
  if (game) game->progression.OnReset();
}

void GamePanel::ShowRandomTitles() {
  for (GameObject* slot : titles)
    SetShown(slot, true);
  // The ready notice has closed (this is its close action): the points it covered rise now.
  if (pendingLump_) {
    const Lump lump = *pendingLump_;
    pendingLump_.reset();
    PlayLump(lump);
  }
}

void GamePanel::AfterGetTitle() {
  if (!game) return;
  auto title = ConfigLoader::GetConfig<TitleConfig>(game->progression.getTitleId);
  if (title) {
    for (GameObject* slot : titles) {
      if (!slot) continue;
      GameObject* nameObj = slot->Find("Name");
      auto* text = nameObj ? nameObj->GetComponent<engine::Text>() : nullptr;
      if (!text || text->text() != title->Name) continue;
      SetShown(Child(slot, "Light"), true);
      SetShown(Child(slot, "tx_YXYY"), true);
      sfx::Play(gameObject(), sfx::kTitleLit);
      break;
    }
  } else {
    Debug::LogError("红包给出的祝福语 id {0} 不在 TitleConfig 中", game->progression.getTitleId);
  }
  UpdateRandomTitle();
}

void GamePanel::UpdateCat(int catId) {
  if (!game || !game->gameData) {
    Debug::LogError("主界面没有猫咪数据，无法显示猫咪 {0}", catId);
    return;
  }
  const CatInfo info = game->gameData->GetCatInfo(game->store.ValidCatId(catId));
  if (info.id == 0) {
    Debug::LogError("猫咪数据中没有猫咪 {0}", catId);
    return;
  }
  if (titleImg) titleImg->SetSprite(info.title);
  if (leftCouplet) leftCouplet->SetSprite(info.left);
  if (rightCouplet) rightCouplet->SetSprite(info.right);
  if (bg) bg->SetSprite(info.bg);
  if (!cat || !info.character) return;
  const std::string name = TemplateName(*info.character);
  GameObject* current = nullptr;
  for (int i = 0; i < cat->childCount() && !current; ++i)
    if (!cat->GetChild(i)->destroyed()) current = cat->GetChild(i);
  if (current && current->name == name) return;
  if (current) GameObject::Destroy(current);
  GameObject* character = engine::Instantiate(*info.character, cat);
  if (!character) return;
  character->name = name;
  // The old character goes at the end of the frame; the new one is the holder's first child from now on.
  character->SetAsFirstSibling();
  if (spineMgr) spineMgr->StartSpine();
}

void GamePanel::UpdateWishRed() {
  if (!wishBtn) return;
  SetShown(Child(wishBtn->gameObject(), "New"), PlayerStore::GetIntData(StoreKeys::RedBagWishNew, 0) > 0);
}

void GamePanel::AutoClick() {
  if (!countDown) {
    Debug::LogError("主界面没有自动祈福的倒计时");
    return;
  }
  const int seconds = ConstValue(kAutoClickSeconds);
  const int rate = ConstValue(kAutoClickRate);
  countDown->CountdownFrom = static_cast<float>(seconds);
  // A rate of 0 in the table would divide by zero: the floor then never fires.
  countDown->GetFloor(0).interval = rate > 0 ? 1.0f / static_cast<float>(rate) : 0.0f;
  SetShown(hotPotBtn, true);
  countDown->Restart();
}

void RegisterGamePanel() {
  using engine::ComponentRegistry;
  RegisterPanelType<GamePanel>("GamePanel");
  ComponentRegistry::RegisterMethod<GamePanel>("GamePanel.OnClickGo", &GamePanel::OnClickGo);
  ComponentRegistry::RegisterMethod<GamePanel>("GamePanel.OnClickRedBag", &GamePanel::OnClickRedBag);
  ComponentRegistry::RegisterMethod<GamePanel>("GamePanel.UpdateUI", &GamePanel::UpdateUI);
  ComponentRegistry::RegisterMethod<GamePanel>("GamePanel.ShowRandomTitles", &GamePanel::ShowRandomTitles);
  ComponentRegistry::RegisterMethod<GamePanel>("GamePanel.AfterGetTitle", &GamePanel::AfterGetTitle);
  ComponentRegistry::RegisterMethod<GamePanel>("GamePanel.PlayTween", &GamePanel::PlayTween);
  ComponentRegistry::RegisterMethod<GamePanel>("GamePanel.AutoClick", &GamePanel::AutoClick);
  ComponentRegistry::Register<ObjectSwitch>("ObjectSwitch");
  ComponentRegistry::RegisterMethod<ObjectSwitch>("ObjectSwitch.Show", &ObjectSwitch::Show);
  ComponentRegistry::RegisterMethod<ObjectSwitch>("ObjectSwitch.Hide", &ObjectSwitch::Hide);
  RegisterTweens(); // the template's
}

// ---- designer helpers of the main screen's template ----

void ObjectSwitch::Show() { gameObject()->SetActive(true); }
void ObjectSwitch::Hide() { gameObject()->SetActive(false); }
