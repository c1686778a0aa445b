/*
 * Lists the provinces, lets the player light one row, and stores that choice after a second
 * confirmation. InitUI fills the rows from the province table and the stored area; a click on a
 * row goes to OnPick, which just remembers the area id in selectAreaId. The confirm button leads
 * through OnChange and its notice to Choose, the one step here that writes to the store. Choose
 * then brings the ranking panel up to date, closes this panel and celebrates over the ranking. The
 * picked id stays 0 until a row is clicked, and both OnChange and Choose refuse to go on with it.
 */
#include "panels/SelectAreaPanel.h"

#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/GameObject.h"
#include "engine/Lifetime.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/BlessingPanelsDetail.h"
#include "panels/ChoiceNotice.h"
#include "panels/RankPanel.h"
#include "panels/RankPanels.h"
#include "panels/RewardFx.h"
#include "panels/Sfx.h"
#include "ui/ButtonWiring.h"
#include "ui/UIManager.h"

#include <fmt/format.h>

using engine::Debug;
using engine::GameObject;

namespace {
constexpr const char* kPanel = "SelectAreaPanel";
} // namespace

void SelectAreaPanel::Bind(engine::Binder& b) {
  b.Field("userName", userName);
  b.Field("curArea", curArea);
  b.Field("userIcon", userIcon);
  b.Field("content", content);
  b.Field("rowPrefab", rowPrefab);
  b.Field("changeBtn", changeBtn);
  b.Field("grayChangeBtn", grayChangeBtn);
  b.Field("closeBtn", closeBtn);
}

void SelectAreaPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
}

void SelectAreaPanel::Start() {
  game = Game::Of(*this);
  WireButton(closeBtn, this, kPanel, "closeBtn", [this] { OnExit(); });
  WireButton(changeBtn, this, kPanel, "changeBtn", [this] { OnChange(); });
  InitUI();
}

// The two backgrounds are switched as a pair, so a row shows one look or the other.
void SelectAreaPanel::Light(GameObject* row, bool lit) {
  blessing_detail::SetChildActive(row, "LightBg", lit);
  blessing_detail::SetChildActive(row, "NormalBg", !lit);
}

void SelectAreaPanel::InitUI() {
  const auto* provinces = ConfigLoader::GetConfigsList<ProvinceConfig>();
  // A missing table leaves an empty list, and the panel then opens without rows.
  provinceConfigs = provinces ? *provinces : decltype(provinceConfigs){};
  ShowUser();

  const int area = AreaRank::StoredArea();
  // Rows are matched to the stored area by province name, not by position; with no area stored no
  // row is lit.
  const std::string marked = area > 0 ? AreaRank::ProvinceName(area) : std::string();
  if (curArea) curArea->SetText(AreaRank::ProvinceName(area));
  UpdateChangeBtn(area);

  if (!game || !game->headSprite) engine::DebugManager::Log("用户头像为空");

  targets.clear();
  for (int i = 0; i < static_cast<int>(provinceConfigs.size()); ++i) {
    const auto& province = provinceConfigs[static_cast<std::size_t>(i)];
    GameObject* row = blessing_detail::SlotAt(content, i, rowPrefab, kPanel);
    if (!row || !province) continue;
    if (GameObject* o = row->Find("Area"))
      if (auto* t = o->GetComponent<engine::Text>()) t->SetText(province->Province);
    Light(row, area > 0 && province->Province == marked);
    if (auto* button = row->GetComponent<engine::Button>()) {
      // Clearing the old listeners first keeps a row that is filled again from running OnPick
      // twice for one click.
      button->onClick.RemoveAllListeners();
      Listen(button->onClick, [this, i] { OnPick(i); });
    } else {
      Debug::LogError("{0} 不是按钮", row->Path());
    }
    row->SetActive(true);
    targets.push_back(row);
  }
}

void SelectAreaPanel::ShowUser() {
  // The device flavour has no host nickname: the header keeps the template's greeting.
  if (userName && game && !game->userName.empty()) userName->SetText(game->userName);
  // Without a head sprite the icon keeps what the template shows.
  if (game && game->headSprite && userIcon) userIcon->SetSprite(game->headSprite);
}

// An index outside the filled rows changes nothing. Otherwise the rows are all darkened before the
// picked one is lit, so an earlier pick does not stay lit beside it.
void SelectAreaPanel::OnPick(int index) {
  if (index < 0 || index >= static_cast<int>(targets.size())) return;
  for (GameObject* row : targets)
    Light(row, false);
  GameObject* row = targets[static_cast<std::size_t>(index)];
  Light(row, true);
  // Rows are named by their position: the area id is one more.
  selectAreaId = index + 1;
}

void SelectAreaPanel::OnChange() {
  if (selectAreaId <= 0 || !game) return;
  // The choice is final: the player is asked once more.
  const std::string name = AreaRank::ProvinceName(selectAreaId);
  // Choose runs later, from the notice, so it is tied to this panel's lifetime.
  ChoiceNotice* n = ChoiceNotice::Open(*game, "选择地区", fmt::format("确定选择{0}吗？选择后不可更改", name),
                                       {"确定", engine::WhileAlive(this, [this] { Choose(); })}, {"再看看", nullptr});
  // Going back closes the notice without choosing; the pick stays, and the player can confirm
  // again or light another row.
  if (n) n->onBack = [n] { n->Close(); };
}

// The guards are repeated because this runs from the notice, some time after OnChange checked
// them.
void SelectAreaPanel::Choose() {
  if (selectAreaId <= 0 || !game) return;
  UIManager& ui = game->ui;
  const std::string name = AreaRank::ProvinceName(selectAreaId);
  PlayerStore::SaveIntData(StoreKeys::UserArea, selectAreaId);
  if (curArea) curArea->SetText(AreaRank::ProvinceName(selectAreaId));
  if (auto* rank = dynamic_cast<RankPanel*>(ui.GetPanel(UIPanelType::RankPanel))) rank->ShowMyIcon(selectAreaId);
  UpdateChangeBtn(selectAreaId);
  // The host's province sums count the player from the moment the area is chosen.
  if (game->IsWebGL())
    AreaRank::CallSetAreaRank(game, [&ui] {
      // The callback holds ui rather than this and looks the ranking up again, since the answer
      // may come after this panel has closed.
      if (auto* rank = dynamic_cast<RankPanel*>(ui.FindPanel(UIPanelType::RankPanel))) rank->Refresh();
    });
  OnExit();
  // Said where the player looks next: over the ranking's header.
  if (auto* rank = dynamic_cast<RankPanel*>(ui.FindPanel(UIPanelType::RankPanel)); rank && rank->entered()) {
    // The lantern rises from the parent of the ranking's change button, or from the panel itself
    // when there is no such button.
    GameObject* header = rank->changeBtn ? rank->changeBtn->gameObject()->parent() : nullptr;
    rewardfx::Celebrate(header ? header : rank->gameObject(), fmt::format("已选择{0}", name), rewardfx::Burst::Lantern,
                        sfx::kTitleLit);
  }
}

// Ids of 0 or less count as no area: 0 shows the live button, 5 the greyed one.
void SelectAreaPanel::UpdateChangeBtn(int areaId) {
  if (changeBtn) changeBtn->gameObject()->SetActive(areaId <= 0);
  if (grayChangeBtn) grayChangeBtn->SetActive(areaId > 0);
}
