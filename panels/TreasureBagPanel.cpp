/*
 * Shows the player's collection of titles page by page and exchanges one of each for a wish.
 * InitUI rebuilds the screen from the store: level, experience, slots, counts and the first page.
 * It fills titleDic, the copy of the owned titles that the checks read and the exchange changes.
 * OnOneKey tests that copy, then saves the reduced titles, the wish and the new tap reward inside
 * one PlayerPrefsScope, and afterwards uses the failure counter to tell whether the store took
 * them. Paging hides and shows slots in targets and relies on InitUI having made them visible.
 */
#include "panels/TreasureBagPanel.h"

#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/BlessingPanelsDetail.h"
#include "panels/RewardFx.h"
#include "panels/Sfx.h"
#include "ui/ButtonWiring.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

using engine::Debug;
using engine::GameObject;

namespace {
constexpr const char* kPanel = "TreasureBagPanel";

// Writes to a text below the slot, found by its path; a template without it costs a log line and
// leaves that text unset.
void SetSlotText(GameObject* slot, const char* child, const std::string& text) {
  GameObject* o = slot->Find(child);
  auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
  if (!t) {
    Debug::LogError("{0} 下没有文字 {1}", slot->Path(), child);
    return;
  }
  t->SetText(text);
}
} // namespace

// Pads the count to three digits against the one copy an exchange needs: 5 gives "005/1", 1234
// gives "1234/1".
std::string TreasureBagPanel::FormatOwned(int owned) { return fmt::format("{:03d}/1", owned); }

void TreasureBagPanel::Bind(engine::Binder& b) {
  b.Field("closeBtn", closeBtn);
  b.Field("oneKeyBtn", oneKeyBtn);
  b.Field("content", content);
  b.Field("LvTitle", LvTitle);
  b.Field("LvCnt", LvCnt);
  b.Field("LvFill", LvFill);
  b.Field("redBagCnt", redBagCnt);
  b.Field("soundFeedbacks", soundFeedbacks);
  b.Field("leftPageBtn", leftPageBtn);
  b.Field("rightPageBtn", rightPageBtn);
  b.Field("pageTxt", pageTxt);
  b.Field("collectedTxt", collectedTxt);
  b.Field("slotPrefab", slotPrefab);
}

void TreasureBagPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
  // The tables are taken once here, while the player's own data is read again by InitUI on each
  // entry. A missing table becomes an empty list.
  const auto* bags = ConfigLoader::GetConfigsList<TreasureBagConfig>();
  treasureBagConfigs = bags ? *bags : decltype(treasureBagConfigs){};
  const auto* titles = ConfigLoader::GetConfigsList<TitleConfig>();
  allTitleConfigs = titles ? *titles : decltype(allTitleConfigs){};
  WireButton(closeBtn, this, kPanel, "closeBtn", [this] { OnExit(); });
  WireButton(oneKeyBtn, this, kPanel, "oneKeyBtn", [this] { OnOneKey(); });
  WireButton(leftPageBtn, this, kPanel, "leftPageBtn", sfx::PageTurn(gameObject(), [this] { OnLeftPage(); }));
  WireButton(rightPageBtn, this, kPanel, "rightPageBtn", sfx::PageTurn(gameObject(), [this] { OnRightPage(); }));
}

void TreasureBagPanel::OnEnter() {
  BasePanel::OnEnter();
  InitUI();
}

GameObject* TreasureBagPanel::SlotAt(int index) { return blessing_detail::SlotAt(content, index, slotPrefab, kPanel); }

void TreasureBagPanel::InitUI() {
  curLevel = PlayerStore::GetIntData(StoreKeys::TrusureBagLevel, 0);
  // A store without a level, or with 0, counts as level 1.
  if (curLevel == 0) curLevel = 1;
  // Cleared first so that a level missing from the table leaves null and not the row of an earlier
  // level; later uses test for it.
  curConfig = nullptr;
  for (const auto& row : treasureBagConfigs)
    if (row && row->Level == curLevel) {
      curConfig = row;
      break;
    }
  if (!curConfig) Debug::LogError("{0}: TreasureBagConfig 没有等级 {1}", kPanel, curLevel);

  if (LvCnt) LvCnt->SetText(std::to_string(curLevel));
  // What each tap gives now; the level's own reward comes with its exchange.
  if (LvTitle) LvTitle->SetText(lvTitleStr + std::to_string(game ? game->progression.CurClickReward : 1));
  curExp = PlayerStore::GetIntData(StoreKeys::TrusureBagExp, 0);
  // The bar is the share of the level's experience: 30 of 120 fills 0.25. A level that needs 0
  // shows a full bar, which also avoids dividing by zero.
  if (LvFill && curConfig)
    LvFill->SetFillAmount(curConfig->Exp == 0 ? 1.0f : static_cast<float>(curExp) / static_cast<float>(curConfig->Exp));

  // Everything is hidden first, so slots left from an earlier build show again only if a title
  // fills them below.
  if (content)
    for (const auto& child : content->children())
      child->SetActive(false);
  titleDic = PlayerStore::GetDicIntData(StoreKeys::HadTitle);
  targets.clear();

  for (int k = 0; k < static_cast<int>(allTitleConfigs.size()); ++k) {
    const auto& title = allTitleConfigs[static_cast<std::size_t>(k)];
    GameObject* slot = SlotAt(k);
    // A skipped title takes no place in targets, so the pages are counted over the slots really
    // shown.
    if (!slot || !title) continue;
    const int* had = titleDic.Find(title->id);
    SetSlotText(slot, "Button/Text", title->Name);
    SetSlotText(slot, "Button/Count", FormatOwned(had ? *had : 0));
    // A title still missing from the set shows faded, the owned ones in full colour.
    auto* look = slot->GetComponent<engine::CanvasGroup>();
    // The group is added once and reused when the slot is filled again.
    if (!look) look = slot->AddComponent<engine::CanvasGroup>();
    look->SetAlpha(had && *had > 0 ? 1.0f : 0.42f);
    targets.push_back(slot);
    slot->SetActive(true);
  }
  if (collectedTxt) {
    // Counts different titles, not copies: three copies of one title add 1.
    const auto collected = std::count_if(allTitleConfigs.begin(), allTitleConfigs.end(), [this](const auto& title) {
      const int* had = title ? titleDic.Find(title->id) : nullptr;
      return had && *had > 0;
    });
    collectedTxt->SetText(fmt::format("已集齐祝福语 {0}/{1}", collected, allTitleConfigs.size()));
  }
  totalPageCnt = blessing_detail::PageCount(static_cast<int>(targets.size()), kSlotsPerPage);
  // The slots have just been made visible, which matches the first page; keeping an old page
  // number would not.
  curInd = 0;
  UpdatePageTxt();
  if (redBagCnt) redBagCnt->SetText(std::to_string(PlayerStore::GetIntData(StoreKeys::RedBagWish, 0)));
}

bool TreasureBagPanel::HadAllKindTitles() const {
  // The exchange removes used-up entries, so an entry normally means one owned; a restored store may still
  // hold a count of 0 or less, which owns nothing and must not buy a wish.
  return std::all_of(allTitleConfigs.begin(), allTitleConfigs.end(), [this](const auto& title) {
    // An empty table row asks for nothing.
    if (!title) return true;
    const int* had = titleDic.Find(title->id);
    return had && *had > 0;
  });
}

// Names the first two missing titles, then gives the total: with A, B, C, D and E missing the text
// ends in "A、B 等 5 句", where 5 includes the two named. With one or two missing it just names them.
std::string TreasureBagPanel::MissingTitles() const {
  constexpr std::size_t kNamed = 2; // as many as one line of the tip holds
  std::vector<std::string> missing;
  for (const auto& title : allTitleConfigs) {
    if (!title) continue;
    const int* had = titleDic.Find(title->id);
    if (!had || *had <= 0) missing.push_back(title->Name);
  }
  const std::size_t named = std::min(missing.size(), kNamed);
  std::string text = "还差：" + fmt::format("{}", fmt::join(missing.begin(), missing.begin() + static_cast<std::ptrdiff_t>(named), "、"));
  if (missing.size() > named) text += fmt::format(" 等 {0} 句", missing.size());
  return text;
}

// Refuses with a tip unless one of each title is held, judged by titleDic as InitUI last loaded
// it.
void TreasureBagPanel::OnOneKey() {
  if (!game) return;
  if (!HadAllKindTitles()) {
    game->ShowTips("祝福语数量不足，无法兑换\n" + MissingTitles());
    return;
  }
  if (soundFeedbacks) soundFeedbacks->PlayFeedbacks();
  // Noted before the scope opens, so that a failure while its writes are being committed shows as
  // a difference afterwards.
  const auto failures = engine::PlayerPrefs::failures();
  {
    // One exchange is one store operation: the titles, the wish and the tap reward commit together.
    engine::PlayerPrefsScope scope;
    // One of each title of the table, whatever its id.
    std::vector<int> usedUp;
    for (const auto& title : allTitleConfigs) {
      if (!title) continue;
      int& count = titleDic[title->id];
      count -= 1;
      // A title held once drops to 0 and is removed; one held three times stays with 2.
      if (count <= 0) usedUp.push_back(title->id);
    }
    for (int id : usedUp)
      titleDic.Remove(id);
    // The store takes ids and counts as strings. The whole dictionary is written back, so owned
    // ids that are not in the title table are kept.
    PlayerStore::StringDic stored;
    for (const auto& [id, count] : titleDic)
      stored.Set(std::to_string(id), std::to_string(count));
    PlayerStore::SaveAllStringDicData(StoreKeys::HadTitle, stored);
    game->progression.ChangeRedBagWish(1);
    // This must follow the save: InitUI loads titleDic from the store again and would otherwise
    // bring the spent titles back. It also looks up curConfig afresh for the reward below.
    InitUI();
    if (curConfig) {
      game->progression.CurClickReward = curConfig->ClickCnt;
      PlayerStore::SaveIntData(StoreKeys::ClickReward, curConfig->ClickCnt);
      // InitUI wrote this text with the reward from before the exchange, so it is set again.
      if (LvTitle) LvTitle->SetText(lvTitleStr + std::to_string(game->progression.CurClickReward));
    } else {
      Debug::LogError("{0}: 等级 {1} 没有配置，祈福值不变", kPanel, curLevel);
    }
  }
  // An exchange the store could not take has been told as such; the screen shows the store again.
  if (engine::PlayerPrefs::failures() != failures) return InitUI();
  // Reached only when the failure counter did not move, so success is announced after the scope
  // has closed.
  game->ShowTips("兑换成功：兑换成功1个愿望");
  if (curConfig)
    rewardfx::Celebrate(oneKeyBtn ? oneKeyBtn->gameObject() : gameObject(),
                        fmt::format("愿望+1  每次祈福+{0}", curConfig->ClickCnt), rewardfx::Burst::Coins, sfx::kCoins);
}

// Going from page 0 to page 1 hides slots 0 to kSlotsPerPage - 1. On the last page curInd stays
// put, and hiding the page before it again changes nothing.
void TreasureBagPanel::OnRightPage() {
  if (totalPageCnt == 0) return;
  curInd = std::min(curInd + 1, totalPageCnt - 1);
  UpdatePageTxt();
  // Hiding the page before this one lets the layout pull this page up into view.
  if (curInd > 0)
    for (int i = kSlotsPerPage * (curInd - 1); i < kSlotsPerPage * curInd; ++i)
      if (i < static_cast<int>(targets.size())) targets[static_cast<std::size_t>(i)]->SetActive(false);
}

// Undoes one step of OnRightPage by showing the slots of the page it lands on; the later ones were
// still active. The size check covers a page that is not full.
void TreasureBagPanel::OnLeftPage() {
  if (totalPageCnt == 0) return;
  curInd = std::max(curInd - 1, 0);
  UpdatePageTxt();
  for (int i = kSlotsPerPage * curInd; i < kSlotsPerPage * (curInd + 1); ++i)
    if (i < static_cast<int>(targets.size())) targets[static_cast<std::size_t>(i)]->SetActive(true);
}

// curInd counts from 0 and the player from 1: index 2 of 5 pages reads "3/5". Without slots it
// reads "0/0".
void TreasureBagPanel::UpdatePageTxt() {
  if (pageTxt)
    pageTxt->SetText(std::to_string(totalPageCnt == 0 ? 0 : curInd + 1) + "/" + std::to_string(totalPageCnt));
}
