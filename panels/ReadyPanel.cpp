/*
 * Fills the ready notice each time it is entered, choosing between two sets of words by the
 * player's progress. Awake looks up the text widgets and keeps their template wording; OnEnter
 * then picks that wording or a returning player's, and Say writes it out. Awake must therefore run
 * before the first Say.
 */
#include "panels/ReadyPanel.h"

#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "core/StoreKeys.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/NoticePanelsDetail.h"
#include "ui/ButtonWiring.h"

#include <fmt/format.h>

#include <algorithm>

namespace {
// A missing root, path or text component gives null, which TextOf and Say tolerate.
engine::Text* TextAt(engine::GameObject* root, const char* path) {
  engine::GameObject* o = root ? root->Find(path) : nullptr;
  return o ? o->GetComponent<engine::Text>() : nullptr;
}
std::string TextOf(const engine::Text* t) { return t ? t->text() : std::string(); }
} // namespace

void ReadyPanel::Bind(engine::Binder& b) {
  b.Field("closeBtn", closeBtn);
  b.Field("content", content);
}

void ReadyPanel::Awake() {
  BasePanel::Awake();
  WireButton(closeBtn, this, "ReadyPanel", "closeBtn", [this] { OnExit(); });
  title_ = TextAt(gameObject(), "Frame/Ribbon/Title");
  before_ = TextAt(gameObject(), "Frame/Need/Before");
  after_ = TextAt(gameObject(), "Frame/Need/After");
  note_ = TextAt(gameObject(), "Frame/Note");
  // Captured before Say overwrites the widgets; read later, a reset player could get the returning
  // player's words.
  newcomer_ = {TextOf(title_), TextOf(before_), TextOf(after_), TextOf(note_)};
}

void ReadyPanel::Say(const Copy& copy, int points) {
  if (title_) title_->SetText(copy.title);
  if (before_) before_->SetText(copy.before);
  if (after_) after_->SetText(copy.after);
  if (note_) note_->SetText(copy.note);
  if (content && points >= 0) content->SetText(std::to_string(points));
}

void ReadyPanel::OnEnter() {
  BasePanel::OnEnter();
  Game* gm = Game::Of(*this);
  // Level 1 with no clicks counts as new, so a reset to that state brings the template wording
  // back.
  if (gm && (gm->progression.CurLevel > 1 || gm->progression.CurClickCnt > 0)) {
    // Clamped at zero: a need of 30 with 12 clicks shows 18, and with 35 clicks shows 0 rather
    // than -5.
    const int missing = std::max(0, gm->progression.CurNeedExp - gm->progression.CurClickCnt);
    const int waiting = PlayerStore::GetIntData(StoreKeys::RedBag, 0);
    std::string note = fmt::format("就能升到 {0} 级，再得一个红包。", gm->progression.CurLevel + 1);
    note += waiting > 0 ? fmt::format("\n还有 {0} 个红包等你拆开。", waiting) : std::string("\n一整组祝福语点亮，可以许一个愿望。");
    Say({"欢迎回来", "再集", "祈福值", note}, missing);
    return;
  }
  // The first level's need: the notice tells a new player what a red bag costs. A missing row is logged by
  // the loader and the number stays as it was.
  auto row = ConfigLoader::GetConfig<LevelConfig>(1);
  Say(newcomer_, row ? row->ClickCnt : -1);
}
