/*
 * Passes the core's screen requests on to the panels that can answer them. PushPanel opens a
 * panel, and the pointer it returns is the kind of value ShowTipsText and InitAwardPanel take and
 * check by type. Requests meant for the main screen look it up again on every call and do nothing
 * when it is not there.
 */
#include "panels/PanelScreens.h"

#include "engine/Log.h"
#include "panels/GamePanel.h"
#include "panels/GetBlessNamePanel.h"
#include "panels/RankPanels.h"
#include "panels/TipsPanel.h"
#include "ui/UIManager.h"

GamePanel* PanelScreens::MainScreen() const {
  return ui ? dynamic_cast<GamePanel*>(ui->FindPanel(UIPanelType::GamePanel)) : nullptr;
}

BasePanel* PanelScreens::PushPanel(UIPanelType type) { return ui ? ui->PushPanel(type) : nullptr; }

void PanelScreens::ShowTipsText(BasePanel* panel, const std::string& content) {
  if (auto* tips = dynamic_cast<TipsPanel*>(panel)) {
    tips->Init(content);
    return;
  }
  // No tip to show it in (the template is missing): the player misses it, the log keeps it.
  engine::Debug::LogError("TipsPanel: 无法显示提示 {0}", content);
}

void PanelScreens::InitAwardPanel(BasePanel* panel, const std::string& title) {
  // The cast gives null both for a panel that was not opened and for one of another type, so one
  // check covers both.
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

void PanelScreens::UserInfoChanged() {
  if (ui) AreaRank::RefreshUserInfo(*ui);
}
