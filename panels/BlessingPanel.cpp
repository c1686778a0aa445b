/*
 * Lets the player choose the cat for the main screen and unlock more of them with videos. InitUI
 * is the single refresh: from the store and the cat data it sets each slot's marks and listeners,
 * the targets list that paging works on, and the owned count. A tap on a slot only moves
 * selectCatId and the highlight; OnClickOk stores the choice and hands it to the main screen.
 * Awake has to set game first, since the refresh does nothing without it.
 */
#include "panels/BlessingPanel.h"

#include "core/GameManager.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/BlessingPanelsDetail.h"
#include "panels/GamePanel.h"
#include "panels/Sfx.h"
#include "ui/ButtonWiring.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

using blessing_detail::SetChildActive;
using engine::Debug;
using engine::GameObject;

namespace {
constexpr const char* kPanel = "BlessingPanel";

// Silent for a null slot; the error line is only for a slot that exists but lacks the button,
// whose path it can name.
engine::Button* ButtonAt(GameObject* slot, const char* child) {
  GameObject* o = slot ? slot->Find(child) : nullptr;
  auto* button = o ? o->GetComponent<engine::Button>() : nullptr;
  if (!button && slot) Debug::LogError("{0}/{1} 没有按钮", slot->Path(), child);
  return button;
}
} // namespace

void BlessingCatSlot::OnSelect() const {
  if (!owner) return;
  owner->selectCatId = info.id;
  // Clears the highlight on all children of content, hidden pages included, so that one slot at
  // most stays marked.
  if (owner->content)
    for (const auto& child : owner->content->children())
      SetChildActive(child.get(), "Select", false);
  SetChildActive(slot, "Select", true);
}

void BlessingCatSlot::OnUnlockRequest() const {
  if (!owner || !owner->game) return;
  // A copy: the slot records are made afresh on every refresh, the reward may run after several.
  owner->game->ShowNextRewardAds([record = *this] { record.OnUnlocked(); });
}

void BlessingCatSlot::OnUnlocked() const {
  if (!owner || !owner->game) return;
  PlayerStore::AddStringListData(StoreKeys::UnlcokCats, std::to_string(info.id));
  // Runs after the id is stored, because the refresh reads the unlocked list again to drop the
  // lock. It also switches tx_qf off on the slots, so the mark below has to come after it.
  owner->InitUI();
  // The fresh-unlock mark stays until the next refresh.
  SetChildActive(slot, "tx_qf", true);
}

void BlessingPanel::Bind(engine::Binder& b) {
  b.Field("pageTxt", pageTxt);
  b.Field("leftPageBtn", leftPageBtn);
  b.Field("rightPageBtn", rightPageBtn);
  b.Field("okBtn", okBtn);
  b.Field("content", content);
  b.Field("closeBtn", closeBtn);
  b.Field("ownedTxt", ownedTxt);
  b.Field("slotPrefab", slotPrefab);
}

void BlessingPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
}

void BlessingPanel::Start() {
  WireButton(closeBtn, this, kPanel, "closeBtn", [this] { OnExit(); });
  WireButton(okBtn, this, kPanel, "okBtn", [this] { OnClickOk(); });
  WireButton(leftPageBtn, this, kPanel, "leftPageBtn", sfx::PageTurn(gameObject(), [this] { OnLeftPage(); }));
  WireButton(rightPageBtn, this, kPanel, "rightPageBtn", sfx::PageTurn(gameObject(), [this] { OnRightPage(); }));
}

void BlessingPanel::OnEnter() {
  BasePanel::OnEnter();
  InitUI();
}

GameObject* BlessingPanel::SlotAt(int index) { return blessing_detail::SlotAt(content, index, slotPrefab, kPanel); }

void BlessingPanel::InitUI() {
  if (!game) return;
  // Checked reads: a store restored from elsewhere may name cats that do not exist.
  const int usingId = game->store.GetUsingCatId();
  // A refresh drops a choice not yet confirmed: the selection returns to the stored cat, and the
  // loop below hides the Select marks.
  selectCatId = usingId;
  const std::optional<std::vector<int>> unlocked = game->store.GetUnlockedCats();
  targets.clear();
  if (!game->gameData) {
    Debug::LogError("{0}: 没有猫咪数据", kPanel);
    totalPageCnt = 0;
    UpdatePageTxt();
    return;
  }
  const std::vector<CatInfo>& cats = game->gameData->CatInfoes();
  // Five cats at two to a page give 5 / 2 = 2 full pages and one for the remainder, so 3.
  totalPageCnt = blessing_detail::PageCount(static_cast<int>(cats.size()), kCatsPerPage);
  int owned = 0;

  for (int k = 0; k < static_cast<int>(cats.size()); ++k) {
    const CatInfo& cat = cats[static_cast<std::size_t>(k)];
    // The first cat is owned whatever the store says; with no readable list it is the only one.
    const bool isUnlocked =
        k == 0 || (unlocked && std::find(unlocked->begin(), unlocked->end(), cat.id) != unlocked->end());
    // Counted before the slot is looked up, so a cat whose slot cannot be made still counts as
    // owned.
    owned += isUnlocked;
    GameObject* slot = SlotAt(k);
    if (!slot) continue;
    SetChildActive(slot, "Select", false);
    SetChildActive(slot, "tx_qf", false);
    if (GameObject* icon = slot->Find("Icon")) {
      if (auto* image = icon->GetComponent<engine::Image>()) image->SetSprite(cat.sketch);
    } else {
      Debug::LogError("{0} 下没有 Icon", slot->Path());
    }
    SetChildActive(slot, "Lock", !isUnlocked);
    SetChildActive(slot, "Lock/Button", !isUnlocked);
    // Without a readable list the first cat is marked too, so a mark appears even when the stored
    // id matches no cat.
    SetChildActive(slot, "Using", cat.id == usingId || (!unlocked && k == 0));

    const BlessingCatSlot record{cat, slot, this};
    if (engine::Button* lock = ButtonAt(slot, "Lock/Button")) {
      // Slots are reused from one refresh to the next; without this a single tap would run one
      // handler for every refresh so far.
      lock->onClick.RemoveAllListeners();
      Listen(lock->onClick, [record] { record.OnUnlockRequest(); });
    }
    if (engine::Button* pick = ButtonAt(slot, "Icon")) {
      pick->onClick.RemoveAllListeners();
      Listen(pick->onClick, [record] { record.OnSelect(); });
    }
    targets.push_back(slot);
  }
  if (ownedTxt) ownedTxt->SetText(fmt::format("已拥有福猫 {0}/{1}", owned, cats.size()));
  UpdatePageTxt();
}

void BlessingPanel::OnClickOk() {
  if (!game) return;
  // Stored before InitUI, which sets selectCatId back to the stored id. The choice is kept even
  // when there is no main screen to update.
  PlayerStore::SaveIntData(StoreKeys::UsingCatId, selectCatId);
  if (GamePanel* main = blessing_detail::MainScreen(*this, kPanel)) main->UpdateCat(selectCatId);
  InitUI();
  OnExit();
}

void BlessingPanel::UpdatePageTxt() {
  if (pageTxt) pageTxt->SetText(std::to_string(curInd + 1) + "/" + std::to_string(totalPageCnt));
}

void BlessingPanel::SetTargetActive(int index, bool active) {
  // A page may reach past the last slot: with one cat, OnLeftPage asks for slots 0 and 1, and 1 is
  // ignored here.
  if (index < 0 || index >= static_cast<int>(targets.size())) return;
  if (GameObject* slot = targets[static_cast<std::size_t>(index)]) slot->SetActive(active);
}

void BlessingPanel::OnRightPage() {
  if (totalPageCnt == 0) return;
  // Stops at the last page. From the first of three pages curInd becomes 1 and slots 0 and 1 are
  // hidden, which moves 2 and 3 into view.
  curInd = std::min(curInd + 1, totalPageCnt - 1);
  UpdatePageTxt();
  // The layout skips hidden slots, so hiding the page before this one brings this one into view.
  if (curInd > 0)
    for (int i = kCatsPerPage * (curInd - 1); i < kCatsPerPage * curInd; ++i)
      SetTargetActive(i, false);
}

void BlessingPanel::OnLeftPage() {
  if (totalPageCnt == 0) return;
  curInd = std::max(curInd - 1, 0);
  UpdatePageTxt();
  // Undoes the hiding of OnRightPage for the page returned to: going from curInd 2 to 1 shows
  // slots 2 and 3 again. Later slots need no change, as paging hides only earlier ones.
  for (int i = kCatsPerPage * curInd; i < kCatsPerPage * (curInd + 1); ++i)
    SetTargetActive(i, true);
}
