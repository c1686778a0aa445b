/*
 * Joins the ad scheduler to the screens. The scheduler calls the hooks of AdEffect::Screens, and
 * the object here answers by pushing a panel through UIManager and passing the texts and actions
 * on to its Init. Registration enters the panel types and bindable methods first and connects the
 * scheduler last.
 */
#include "panels/OfferPanels.h"

#include "ads/AdEffect.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/BlessAdPanel.h"
#include "panels/CatAdPanel.h"
#include "panels/GamePanel.h"
#include "panels/RedBagAdPanel.h"
#include "panels/RedBagRainPanel.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"

using engine::ComponentRegistry;

namespace {

// Gives null both when nothing was pushed and when the panel is not a P; either case is logged
// here, so callers only test the pointer.
template <class P> P* Push(UIPanelType type) {
  auto* panel = dynamic_cast<P*>(UIManager::Instance()->PushPanel(type));
  if (!panel) engine::Debug::LogError("无法打开 {0}", UIPanelTypeName(type));
  return panel;
}

} // namespace

// The scheduler sits below the screens; it reaches them through these.
class OfferScreens final : public AdEffect::Screens {
public:
  void OpenBlessAd(const std::string& txt, const std::string& count, AdEffect::OfferActions a) override {
    if (auto* panel = Push<BlessAdPanel>(UIPanelType::BlessAdPanel))
      panel->Init(txt, count, a.click, a.reward, a.cancel);
  }
  void OpenCatAd(const std::string& txt, AdEffect::OfferActions a) override {
    if (auto* panel = Push<CatAdPanel>(UIPanelType::CatAdPanel))
      panel->Init(txt, a.click, a.reward, a.cancel);
  }
  // The rain takes no texts or actions from the scheduler, so the returned panel is not needed.
  void OpenRedBagRain() override { Push<RedBagRainPanel>(UIPanelType::RedBagRainPanel); }
  void RefreshMainScreen() override {
    // Refreshes a main screen that is already there; without one the call does nothing.
    if (auto* main = GamePanel::Existing()) main->UpdateUI();
  }
};

void ConnectAdScheduler() {
  // The scheduler is given a bare pointer, so the object must outlive this call. Being static it
  // does, and a second call passes the same address.
  static OfferScreens screens;
  AdEffect::UseScreens(&screens);
}

void RegisterOfferPanels() {
  RegisterAdEffect();
  RegisterPanelType<BlessAdPanel>("BlessAdPanel");
  RegisterPanelType<CatAdPanel>("CatAdPanel");
  RegisterPanelType<RedBagAdPanel>("RedBagAdPanel");
  RegisterPanelType<RedBagRainPanel>("RedBagRainPanel");
  ComponentRegistry::RegisterMethod<RedBagRainPanel>("RedBagRainPanel.OnStart", &RedBagRainPanel::OnStart);
  ComponentRegistry::RegisterMethod<RedBagRainPanel>("RedBagRainPanel.OnGet", &RedBagRainPanel::OnGet);
  ComponentRegistry::RegisterMethod<RedBagRainPanel>("RedBagRainPanel.AfterRain", &RedBagRainPanel::AfterRain);
  ComponentRegistry::Register<RainFall>("RainFall");
  ConnectAdScheduler();
}
