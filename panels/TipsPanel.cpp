#include "panels/TipsPanel.h"

#include "core/GameManager.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/NoticePanelsDetail.h"
#include "ui/ButtonWiring.h"

void TipsPanel::Bind(engine::Binder& b) {
  b.Field("closeBtn", closeBtn);
  b.Field("text", text);
}

void TipsPanel::Awake() {
  BasePanel::Awake();
  WireButton(closeBtn, this, "TipsPanel", "closeBtn", [this] { OnExit(); });
  // The hook may have been cleared since registration (a new run of tests); the tip needs it to show text.
  if (!GameManager::showTipsText) InstallTipsHook();
}

void TipsPanel::Init(const std::string& txt) {
  if (text) text->SetText(txt);
}

void TipsPanel::InstallTipsHook() {
  GameManager::showTipsText = [](BasePanel* panel, const std::string& content) {
    if (auto* tips = dynamic_cast<TipsPanel*>(panel)) {
      tips->Init(content);
      return;
    }
    // No tip to show it in (the template is missing): the player misses it, the log keeps it.
    engine::Debug::LogError("TipsPanel: 无法显示提示 {0}", content);
  };
}
