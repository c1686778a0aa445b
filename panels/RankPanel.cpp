/*
 * Draws the province ranking into reusable rows and marks the row of the player's own province.
 * Awake turns the designer's colours and effect paths into lists that ShowRank indexes by rank, so
 * it has to run before a list is drawn. The rows come from the fixed sample or from the answer to
 * Refresh; both end in ShowRank, which sorts them, fills the rows and records them in targets.
 * ShowAvatar and ShowMyIcon find their rows through targets, so they can run again later without a
 * new list.
 */
#include "panels/RankPanel.h"

#include "core/GameManager.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/BlessingPanelsDetail.h"
#include "ui/ButtonWiring.h"
#include "ui/UIManager.h"

#include <algorithm>

using engine::Debug;
using engine::GameObject;

namespace {
constexpr const char* kPanel = "RankPanel";

template <class T> T* ChildWidget(GameObject* row, const char* child) {
  GameObject* o = row ? row->Find(child) : nullptr;
  auto* w = o ? o->GetComponent<T>() : nullptr;
  // A missing child and a child without the wanted widget give the same message; a null row gives
  // none, as it has no path to name.
  if (!w && row) Debug::LogError("{0} 下没有 {1}", row->Path(), child);
  return w;
}

void SetRowText(GameObject* row, const char* child, const std::string& text) {
  if (auto* t = ChildWidget<engine::Text>(row, child)) t->SetText(text);
}

void SetRowColor(GameObject* row, const char* child, engine::Color color) {
  if (auto* t = ChildWidget<engine::Text>(row, child)) t->SetColor(color);
}

// The row keeps only the effect of its current rank: a row that moves down loses the one it had.
void ClearEffect(GameObject* effect) {
  for (const auto& e : effect->children()) {
    // Hidden first, so the old effect leaves the screen whether or not Destroy removes it at once.
    e->SetActive(false);
    GameObject::Destroy(e.get());
  }
}
} // namespace

void RankPanel::Bind(engine::Binder& b) {
  b.Field("rankContent", rankContent);
  b.Field("rowPrefab", rowPrefab);
  b.Field("colors", colors);
  b.Field("effects", effects);
  b.Field("closeBtn", closeBtn);
  b.Field("changeBtn", changeBtn);
  b.Field("cheatBtn", cheatBtn);
  b.Field("emptyTxt", emptyTxt);
}

void RankPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
  parsedColors_.clear();
  for (const auto& text : colors) {
    engine::Color c = engine::Color::white();
    if (!engine::Color::Parse(text, c)) Debug::LogError("{0}: 颜色 \"{1}\" 无法识别", kPanel, text);
    // A text that fails to parse still takes its place in the list, so the colours after it keep
    // their ranks.
    parsedColors_.push_back(c);
  }
  if (parsedColors_.size() < 4) Debug::LogError("{0}: colors 需要 4 个颜色，只有 {1} 个", kPanel, parsedColors_.size());
  effectPrefabs_.clear();
  for (const auto& path : effects) {
    auto prefab = engine::Resources::LoadPrefab(path);
    if (!prefab) Debug::LogError("{0}: 特效 {1} 无法加载", kPanel, path);
    // A prefab that failed to load is kept as null for the same reason: the third path must stay
    // at index 2. ShowRank skips the null.
    effectPrefabs_.push_back(std::move(prefab));
  }
}

// The first frame the panel is shown: once per panel object.
void RankPanel::Start() {
  game = Game::Of(*this);
  WireButton(closeBtn, this, kPanel, "closeBtn", [this] { OnExit(); });
  WireButton(changeBtn, this, kPanel, "changeBtn", [this] {
    if (game) game->ui.PushPanel(UIPanelType::SelectAreaPanel);
  });
  // The host flavour asks on every entry (OnEnter); the device flavour's list never changes.
  if (!game || !game->IsWebGL()) ShowRank(SampleRanks());
  // Tested first because WireButton reports a missing button, and this one may be absent.
  if (cheatBtn) WireButton(cheatBtn, this, kPanel, "cheatBtn", [this] { OnCheat(); });
}

void RankPanel::OnEnter() {
  BasePanel::OnEnter();
  cnt = 0;
  engine::DebugManager::Log("显示排行榜页面 OnEnter");
  if (Game* gm = Game::Of(*this); gm && gm->IsWebGL()) Refresh();
}

void RankPanel::Refresh() {
  AreaRank::CallGetAreaRank(game, [this](std::optional<std::vector<RankData>> rows) { ShowRank(std::move(rows)); });
}

const std::vector<RankData>& RankPanel::SampleRanks() {
  // Not in score order: ShowRank sorts its own copy to 10, 8, 5, 3, 3, 1, with 上海 before 河南
  // because it comes first here.
  static const std::vector<RankData> sample{{"广东", 8}, {"湖南", 5}, {"湖北", 10},
                                            {"上海", 3}, {"河南", 3}, {"福建", 1}};
  return sample;
}

void RankPanel::OnCheat() {
  ++cnt;
  // With kCheatTaps at 50, the 51st tap uploads and sets the count back to 0, so another upload
  // takes 51 more.
  if (cnt > kCheatTaps) {
    engine::DebugManager::Log("测试作弊上传排行榜数据");
    AreaRank::CallSetAreaRank(game);
    cnt = 0;
  }
}

engine::Color RankPanel::ColorAt(std::size_t index) const {
  return index < parsedColors_.size() ? parsedColors_[index] : engine::Color::white();
}

GameObject* RankPanel::RowAt(int index) { return blessing_detail::SlotAt(rankContent, index, rowPrefab, kPanel); }

// No value means the ranking could not be reached, and an empty list means no province has a score
// yet; the player gets a different text for each.
void RankPanel::ShowRank(std::optional<std::vector<RankData>> rows) {
  if (!rankContent) {
    Debug::LogError("{0}: rankContent 未设置", kPanel);
    return;
  }
  // Every row is hidden before any is filled, so a list of four after one of six leaves rows "4"
  // and "5" out of sight.
  for (const auto& child : rankContent->children())
    child->SetActive(false);
  if (emptyTxt) {
    emptyTxt->gameObject()->SetActive(!rows || rows->empty());
    emptyTxt->SetText(!rows ? "排行榜暂时连不上，稍后再来看看吧"
                            : "还没有地区上榜\n选好你的地区，许下愿望，为家乡添福");
  }
  if (!rows) return;
  targets.clear();
  // Equal scores keep the order they came in.
  std::stable_sort(rows->begin(), rows->end(), [](const RankData& a, const RankData& b) { return a.score > b.score; });
  for (int i = 0; i < static_cast<int>(rows->size()); ++i) {
    const RankData& data = (*rows)[static_cast<std::size_t>(i)];
    GameObject* row = RowAt(i);
    // The ranks follow i, so a row that cannot be had leaves a gap and does not renumber the rows
    // after it.
    if (!row) continue;
    SetRowText(row, "RankNum", std::to_string(i + 1));
    SetRowText(row, "Area", data.area);
    SetRowText(row, "Number", std::to_string(data.score));
    const bool top = i < 3;
    // Rank 2 (i = 1) takes phrase, colour and effect 1; rank 5 (i = 4) takes phrase 3 with its
    // colour, a white number and no effect.
    const std::size_t phrase = top ? static_cast<std::size_t>(i) : 3;
    SetRowColor(row, "RankNum", top ? ColorAt(phrase) : engine::Color::white());
    SetRowColor(row, "State", ColorAt(phrase));
    SetRowText(row, "State", FirstThreeState[phrase]);
    if (GameObject* effect = row->Find("Effect")) {
      ClearEffect(effect);
      const auto* prefab = top && phrase < effectPrefabs_.size() ? effectPrefabs_[phrase].get() : nullptr;
      if (GameObject* copy = prefab ? engine::Instantiate(*prefab, effect) : nullptr) {
        copy->rect.SetAnchoredPosition({0, 0});
        copy->rect.SetLocalScale({1, 1});
      }
    } else {
      Debug::LogError("{0} 下没有 Effect", row->Path());
    }
    // Set on every row, though only the player's own shows it: ShowMyIcon decides that below. If
    // the avatar has not arrived yet, ShowAvatar sets it later.
    if (game && game->headSprite)
      if (auto* icon = ChildWidget<engine::Image>(row, "Icon")) icon->SetSprite(game->headSprite);
    targets.push_back(row);
    row->SetActive(true);
  }
  // Has to come after the loop, as it goes through targets and reads the Area texts just written.
  ShowMyIcon(AreaRank::StoredArea());
}

void RankPanel::ShowAvatar() {
  if (!game || !game->headSprite) return;
  for (GameObject* row : targets)
    if (auto* icon = ChildWidget<engine::Image>(row, "Icon")) icon->SetSprite(game->headSprite);
}

void RankPanel::ShowMyIcon(int myAreaId) {
  // Rows hold no area id, so the match is by text: the list must spell a province exactly as
  // ProvinceName does.
  const std::string name = myAreaId > 0 ? AreaRank::ProvinceName(myAreaId) : std::string();
  for (GameObject* row : targets) {
    auto* area = ChildWidget<engine::Text>(row, "Area");
    const bool mine = myAreaId > 0 && area && area->text() == name;
    blessing_detail::SetChildActive(row, "Icon", mine);
  }
  // The player's own name over the list, as on the area screen and the wish card.
  if (game && !game->userName.empty())
    if (GameObject* line = gameObject()->Find("Frame/Header/Line2"))
      if (auto* t = line->GetComponent<engine::Text>()) t->SetText("祈福人：" + game->userName);
}
