#include "panels/FriendsRankPanel.h"

#include "core/GameManager.h"
#include "engine/Widgets.h"
#include "panels/BlessingPanelsDetail.h"
#include "ui/ButtonWiring.h"

void FriendsRankPanel::Bind(engine::Binder& b) {
  b.Field("rankBody", rankBody);
  b.Field("rankContent", rankContent);
  b.Field("closeBtn", closeBtn);
}

void FriendsRankPanel::Awake() {
  BasePanel::Awake();
  gameMgr = GameManager::instance();
  WireButton(closeBtn, this, "FriendsRankPanel", "closeBtn", [this] { OnExit(); });
}

void FriendsRankPanel::OnEnter() {
  BasePanel::OnEnter();
  ShowRankWX();
}

void FriendsRankPanel::ShowRankWX() {
  gameMgr = GameManager::instance();
  // The host flavour asks the mini-game host to draw its friends' ranking over rankBody and to hide it again
  // when the screen closes. The device flavour has no host: the body keeps its own words.
}
