/*
 * Shows how many seconds the automatic blessing lasts and trades it for a rewarded video. Each
 * entry reads the seconds from the configuration again. The ad button asks for a video; its reward
 * closes this screen, then waits until the ad overlay has left the scene before telling the main
 * screen to start tapping. The other two buttons just leave.
 */
#include "panels/BlessingBagPanel.h"

#include "ads/LocalAdNetwork.h"
#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Timers.h"
#include "engine/Widgets.h"
#include "panels/BlessingPanelsDetail.h"
#include "panels/GamePanel.h"
#include "ui/ButtonWiring.h"

#include <string>

namespace {
constexpr const char* kPanel = "BlessingBagPanel";
constexpr int kAutoBlessSeconds = 1; // ConstConfig row: how long the automatic blessing runs
} // namespace

void BlessingBagPanel::Bind(engine::Binder& b) {
  b.Field("tipTxt", tipTxt);
  b.Field("adBtn", adBtn);
  b.Field("closeBtn", closeBtn);
  b.Field("cancelBtn", cancelBtn);
}

void BlessingBagPanel::Start() {
  WireButton(adBtn, this, kPanel, "adBtn", [this] { OnClickAd(); });
  WireButton(closeBtn, this, kPanel, "closeBtn", [this] { OnExit(); });
  WireButton(cancelBtn, this, kPanel, "cancelBtn", [this] { OnExit(); });
}

void BlessingBagPanel::OnEnter() {
  BasePanel::OnEnter();
  auto row = ConfigLoader::GetConfig<ConstConfig>(kAutoBlessSeconds);
  if (!row) engine::Debug::LogError("{0}: ConstConfig 缺少第 {1} 行（自动祈福秒数）", kPanel, kAutoBlessSeconds);
  // A missing row shows 0 after its error line. The cast drops any fraction, so 30.9 would read
  // 30.
  if (tipTxt) tipTxt->SetText(std::to_string(row ? static_cast<int>(row->value) : 0));
}

void BlessingBagPanel::OnClickAd() {
  Game* gm = Game::Of(*this);
  if (!gm) return;
  gm->ShowNextRewardAds([this] {
    OnExit();
    StartWhenVideoGone();
  });
}

void BlessingBagPanel::StartWhenVideoGone() {
  // The video pays out before its end card closes: the blessing's seconds start once the player sees them.
  if (engine::Engine::Get().FindRoot(ads::kAdOverlayName)) {
    // Looks again 0.1 seconds later while the overlay is still a scene root; the return leaves
    // AutoClick to the pass that no longer finds it.
    engine::Timers::Add(this, "autoBlessing", 0.1f, [this] { StartWhenVideoGone(); });
    return;
  }
  if (GamePanel* main = blessing_detail::MainScreen(*this, kPanel)) main->AutoClick();
}
