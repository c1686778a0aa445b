#include "panels/ResetPanel.h"

#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/GamePanel.h"
#include "panels/NoticePanelsDetail.h"
#include "ui/ButtonWiring.h"
#include "ui/UIManager.h"

#include <fmt/format.h>

namespace {
constexpr const char* kPanel = "ResetPanel";
constexpr int kResetBonusConst = 7; // constants table: the bonus points of a paid reset
} // namespace

void ResetPanel::Bind(engine::Binder& b) {
  b.Field("closeBtn", closeBtn);
  b.Field("cancleBtn", cancleBtn);
  b.Field("adBtn", adBtn);
  b.Field("text", text);
  b.Field("pointTxt", pointTxt);
}

void ResetPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
}

void ResetPanel::Start() {
  WireButton(closeBtn, this, kPanel, "closeBtn", [this] { OnExit(); });
  WireButton(cancleBtn, this, kPanel, "cancleBtn", [this] { OnExit(); });
  WireButton(adBtn, this, kPanel, "adBtn", [this] { OnAd(); });
  // A missing row is logged by the loader; the reset then gives no bonus.
  auto row = ConfigLoader::GetConfig<ConstConfig>(kResetBonusConst);
  point = row ? static_cast<int>(row->value) : 0;
  if (pointTxt) pointTxt->SetText(fmt::format("+{0} 祈福值", point));
}

void ResetPanel::OnAd() {
  if (game) game->ShowNextRewardAds([this] { ResetReward(); });
}

void ResetPanel::ResetReward() {
  if (!game) return;
  {
    // The fresh row and the bonus the video paid for are one store operation.
    engine::PlayerPrefsScope scope;
    game->progression.OnReset();
    game->progression.AddBlessingCnt(point);
  }
  if (auto* main = GamePanel::Existing(Game::ScreensOf(*this)))
    main->UpdateUI();
  else
    engine::Debug::LogError("{0}: 主界面不存在，重置后无法刷新", kPanel);
  if (UIManager* ui = Game::ScreensOf(*this)) ui->PushPanel(UIPanelType::ReadyPanel);
  OnExit();
}
