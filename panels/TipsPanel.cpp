/*
 * Shows one message until the close button is pressed; a further Init replaces the text, and
 * without a bound text field it does nothing.
 */
#include "panels/TipsPanel.h"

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
}

void TipsPanel::Init(const std::string& txt) {
  if (text) text->SetText(txt);
}
