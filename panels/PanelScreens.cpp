#include "panels/PanelScreens.h"

#include "engine/Log.h"
#include "panels/GamePanel.h"
#include "panels/GetBlessNamePanel.h"
#include "panels/RankPanels.h"
#include "panels/TipsPanel.h"
#include "ui/UIManager.h"

namespace {

// The main screen while it exists; asking makes no panel manager.
GamePanel* MainScreen() { return UIManager::HasInstance() ? GamePanel::Existing() : nullptr; }

} // namespace

BasePanel* PanelScreens::PushPanel(UIPanelType type) { return UIManager::Instance()->PushPanel(type); }

void PanelScreens::ShowTipsText(BasePanel* panel, const std::string& content) {
  if (auto* tips = dynamic_cast<TipsPanel*>(panel)) {
    tips->Init(content);
    return;
  }
  // No tip to show it in (the template is missing): the player misses it, the log keeps it.
  engine::Debug::LogError("TipsPanel: 无法显示提示 {0}", content);
}

void PanelScreens::InitAwardPanel(BasePanel* panel, const std::string& title) {
  auto* award = dynamic_cast<GetBlessNamePanel*>(panel);
  if (!award) {
    engine::Debug::LogError("GetBlessNamePanel: 无法显示红包给出的祝福语 {0}", title);
    return;
  }
  award->Init(title);
}

void PanelScreens::RefreshWishBadge() {
  if (GamePanel* main = MainScreen()) main->UpdateWishRed();
}

void PanelScreens::RandomTitlesDrawn() {
  if (GamePanel* main = MainScreen()) main->OnRandomTitlesDrawn();
}

void PanelScreens::StoreResynced() {
  if (GamePanel* main = MainScreen()) main->UpdateUI();
}

void PanelScreens::UserInfoChanged() { AreaRank::RefreshUserInfo(); }
