/*
 * Shows one of two content objects at a time and turns between them with two arrow buttons. Start
 * fills the about line, puts the first page up and wires the buttons. Each arrow handler then sets
 * both contents and the page label outright, so a repeated tap on the same arrow leaves the screen
 * as it was.
 */
#include "panels/InfoPanel.h"

#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/BlessingPanelsDetail.h"
#include "panels/Sfx.h"
#include "ui/ButtonWiring.h"

#include <string>

namespace {
constexpr const char* kPanel = "InfoPanel";

void Show(engine::GameObject* o, bool shown) {
  // A content object that is not set is skipped, so the other page still turns.
  if (o) o->SetActive(shown);
}
} // namespace

void InfoPanel::Bind(engine::Binder& b) {
  b.Field("closeBtn", closeBtn);
  b.Field("content1", content1);
  b.Field("content2", content2);
  b.Field("pageTxt", pageTxt);
  b.Field("leftPageBtn", leftPageBtn);
  b.Field("rightPageBtn", rightPageBtn);
  b.Field("versionTxt", versionTxt);
}

void InfoPanel::Start() {
  if (versionTxt) versionTxt->SetText(std::string("祈福小游戏 ") + BLESSING_VERSION + " · 原创美术与音乐");
  // pageTxt is not written here, so the template's text stands until an arrow is tapped.
  Show(content1, true);
  Show(content2, false);
  WireButton(closeBtn, this, kPanel, "closeBtn", [this] { OnExit(); });
  WireButton(leftPageBtn, this, kPanel, "leftPageBtn", sfx::PageTurn(gameObject(), [this] { OnClickLeftPage(); }));
  WireButton(rightPageBtn, this, kPanel, "rightPageBtn", sfx::PageTurn(gameObject(), [this] { OnClickRightPage(); }));
}

void InfoPanel::OnClickLeftPage() {
  Show(content1, true);
  Show(content2, false);
  if (pageTxt) pageTxt->SetText("1/2");
}

void InfoPanel::OnClickRightPage() {
  Show(content1, false);
  Show(content2, true);
  if (pageTxt) pageTxt->SetText("2/2");
}
