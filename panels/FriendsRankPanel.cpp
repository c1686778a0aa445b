#include "panels/FriendsRankPanel.h"

#include "core/GameManager.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "host/HostPlatform.h"
#include "online/HostBridge.h"
#include "panels/BlessingPanelsDetail.h"
#include "ui/ButtonWiring.h"

void FriendsRankPanel::Bind(engine::Binder& b) {
  b.Field("rankBody", rankBody);
  b.Field("rankContent", rankContent);
  b.Field("closeBtn", closeBtn);
}

void FriendsRankPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
  WireButton(closeBtn, this, "FriendsRankPanel", "closeBtn", [this] { OnExit(); });
}

void FriendsRankPanel::OnExit() {
  if (game && game->IsWebGL())
    if (host::HostPlatform* h = HostOf(game)) h->HideFriendsRanking();
  BasePanel::OnExit();
}

void FriendsRankPanel::OnEnter() {
  BasePanel::OnEnter();
  ShowRankWX();
}

void FriendsRankPanel::ShowRankWX() {
  game = Game::Of(*this);
  // The device flavour has no host: the body keeps its own words.
  if (!game || !game->IsWebGL() || !rankBody) return;
  host::HostPlatform* h = HostOf(game);
  if (!h) return;
  // The host draws over the body's area on the canvas "Canvas", whatever panel holds the body.
  const engine::Rect area = rankBody->gameObject()->WorldRect();
  h->ShowFriendsRanking(area);
}
