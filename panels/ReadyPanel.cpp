#include "panels/ReadyPanel.h"

#include "config/ConfigLoader.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/NoticePanelsDetail.h"
#include "ui/ButtonWiring.h"

#include <string>

void ReadyPanel::Bind(engine::Binder& b) {
  b.Field("closeBtn", closeBtn);
  b.Field("content", content);
}

void ReadyPanel::Awake() {
  BasePanel::Awake();
  WireButton(closeBtn, this, "ReadyPanel", "closeBtn", [this] { OnExit(); });
}

void ReadyPanel::OnEnter() {
  BasePanel::OnEnter();
  // Always the first level's need, whatever the player's level: the notice tells a new player what a red
  // bag costs. A missing row is logged by the loader and the text stays as it was.
  if (auto row = ConfigLoader::GetConfig<LevelConfig>(1); row && content)
    content->SetText(std::to_string(row->ClickCnt));
}
