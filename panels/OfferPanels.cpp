#include "panels/OfferPanels.h"

#include "ads/AdEffect.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Time.h"
#include "engine/Timers.h"
#include "engine/Widgets.h"
#include "panels/AdOfferPanel.h"
#include "panels/GamePanel.h"
#include "panels/RedBagAdPanel.h"
#include "panels/RedBagRainPanel.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"

using engine::ComponentRegistry;

namespace {

template <class P> P* Push(UIManager& ui, UIPanelType type) {
  auto* panel = dynamic_cast<P*>(ui.PushPanel(type));
  if (!panel) engine::Debug::LogError("无法打开 {0}", UIPanelTypeName(type));
  return panel;
}

constexpr double kPrayPauseSeconds = 0.6; // no pray tap for this long: the player has paused
constexpr double kOfferWaitSeconds = 8;   // an offer that finds no free moment by then is let go
constexpr float kOfferPollSeconds = 0.1f;

// The main screen is free for an offer: it is the top screen, and the player is not praying. Without a main
// screen (the offer screens shown on their own) there is nothing to wait for.
bool MainScreenFree(const UIManager& ui) {
  auto* main = dynamic_cast<GamePanel*>(ui.FindPanel(UIPanelType::GamePanel));
  if (!main) return true;
  if (!main->entered()) return false;
  const auto stack = ui.StackContents();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (*it != main && (*it)->entered()) return false;
  return !main->Praying(kPrayPauseSeconds);
}

} // namespace

void OfferScreens::OpenBlessAd(UIManager& ui, const std::string& txt, const std::string& count,
                               AdEffect::OfferActions a) {
  // The lead names the multiplier the table gives, whatever it is.
  WhenFree(ui, [&ui, texts = AdOfferPanel::Texts{txt, count, "观看视频，每次祈福福气×" + txt}, a] {
    if (auto* panel = Push<AdOfferPanel>(ui, UIPanelType::BlessAdPanel))
      panel->Init(texts, a.click, a.reward, a.cancel);
  });
}

void OfferScreens::OpenCatAd(UIManager& ui, const std::string& txt, AdEffect::OfferActions a) {
  WhenFree(ui, [&ui, txt, a] {
    if (auto* panel = Push<AdOfferPanel>(ui, UIPanelType::CatAdPanel))
      panel->Init({.content = txt}, a.click, a.reward, a.cancel);
  });
}

void OfferScreens::OpenRedBagRain(UIManager& ui) {
  WhenFree(ui, [&ui] { Push<RedBagRainPanel>(ui, UIPanelType::RedBagRainPanel); });
}

void OfferScreens::RefreshMainScreen(UIManager& ui) {
  if (auto* main = dynamic_cast<GamePanel*>(ui.FindPanel(UIPanelType::GamePanel))) main->UpdateUI();
}

void OfferScreens::WhenFree(UIManager& ui, std::function<void()> open) {
  // One offer waits at a time: the scheduler opens no second one while the first is up.
  ui_ = &ui;
  waiting_ = std::move(open);
  since_ = engine::Time::time;
  Poll();
}

void OfferScreens::Poll() {
  if (!waiting_ || !ui_) return;
  if (MainScreenFree(*ui_)) {
    auto open = std::move(waiting_);
    waiting_ = nullptr;
    open();
    return;
  }
  if (engine::Time::time - since_ > kOfferWaitSeconds) {
    engine::Debug::Log("优惠未找到空闲时机, 不再显示");
    waiting_ = nullptr;
    return;
  }
  engine::Timers::Add(this, "offer", kOfferPollSeconds, [this] { Poll(); });
}

void RegisterOfferPanels() {
  RegisterAdEffect();
  // One screen type under both offers' templates.
  RegisterPanelType<AdOfferPanel>("BlessAdPanel");
  RegisterPanelType<AdOfferPanel>("CatAdPanel");
  RegisterPanelType<RedBagAdPanel>("RedBagAdPanel");
  RegisterPanelType<RedBagRainPanel>("RedBagRainPanel");
  ComponentRegistry::RegisterMethod<RedBagRainPanel>("RedBagRainPanel.OnStart", &RedBagRainPanel::OnStart);
  ComponentRegistry::RegisterMethod<RedBagRainPanel>("RedBagRainPanel.OnGet", &RedBagRainPanel::OnGet);
  ComponentRegistry::RegisterMethod<RedBagRainPanel>("RedBagRainPanel.AfterRain", &RedBagRainPanel::AfterRain);
  ComponentRegistry::Register<RainFall>("RainFall");
}
