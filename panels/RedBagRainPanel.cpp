#include "panels/RedBagRainPanel.h"

#include "ads/AdEffect.h"
#include "config/ConfigLoader.h"
#include "config/Drop.h"
#include "config/Util.h"
#include "core/GameManager.h"
#include "engine/Countdown.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/Widgets.h"
#include "panels/GamePanel.h"
#include "panels/OfferPanels.h"
#include "panels/Sfx.h"
#include "ui/ButtonWiring.h"
#include "ui/UIManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>

using engine::Debug;
using engine::GameObject;

namespace {

void SetShown(GameObject* o, bool shown) {
  if (o) o->SetActive(shown);
}

engine::Text* ChildText(GameObject* parent, const char* child) {
  GameObject* o = parent ? parent->Find(child) : nullptr;
  auto* text = o ? o->GetComponent<engine::Text>() : nullptr;
  if (!text) Debug::LogError("RedBagRainPanel: {0} 下没有文字 {1}", parent ? parent->Path() : "(none)", child);
  return text;
}

std::shared_ptr<const AdConfig> RedBagRow(const Game* gm) {
  if (gm && gm->adEffect && gm->adEffect->clickRedBagCfg) return gm->adEffect->clickRedBagCfg;
  // Without the scheduler (a test of the screen alone) the first red-bag row serves.
  if (const auto* rows = ConfigLoader::GetConfigsList<AdConfig>())
    for (const auto& row : *rows)
      if (row && row->Type == 2) return row;
  return nullptr;
}

// The main screen when it has been made; the rain never makes it (that would put it over the rain).

void FillDrops(GameObject* layer, std::vector<GameObject*>& objects, std::vector<engine::Vector2>* positions) {
  objects.clear();
  if (positions) positions->clear();
  if (!layer) return;
  for (int i = 0; i < layer->childCount(); ++i) {
    objects.push_back(layer->GetChild(i));
    if (positions) positions->push_back(layer->GetChild(i)->rect.anchoredPosition());
  }
}

// How the result list is laid out for a number of titles won: every title stays in view, in one column of
// wide rows while there are few and in two or three columns of compact chips when there are more; the list
// grows with its rows up to a highest size, then the chips get lower.
struct ResultLayout {
  int columns = 1;
  engine::Vector2 cell;
  float listHeight = 0; // of the masked list, paddings included
  int fontSize = 50;
};

constexpr float kListMinHeight = 230; // room for a row or two, or the word of comfort
// The frame then still leaves the top of the screen and, below it, the place of the catch button: a tap
// aimed at that button after the time is up lands on no button of the result.
constexpr float kListMaxHeight = 760;
constexpr float kRowMaxHeight[] = {112, 104, 92, 80};
constexpr int kRowFont[] = {50, 44, 38, 32};

ResultLayout LayoutFor(int shown, float listWidth, const engine::GridLayoutGroup& grid) {
  ResultLayout l;
  l.columns = shown <= 5 ? 1 : shown <= 14 ? 2 : shown <= 36 ? 3 : 4;
  const int rows = std::max(1, (shown + l.columns - 1) / l.columns);
  const float padX = grid.paddingLeft + grid.paddingRight, padY = grid.paddingTop + grid.paddingBottom;
  const float width =
      (listWidth - padX - grid.cellSpacing.x * static_cast<float>(l.columns - 1)) / static_cast<float>(l.columns);
  const float fit =
      (kListMaxHeight - padY - grid.cellSpacing.y * static_cast<float>(rows - 1)) / static_cast<float>(rows);
  const float height = std::floor(std::min(kRowMaxHeight[l.columns - 1], fit));
  l.cell = {std::floor(width), height};
  l.listHeight =
      std::clamp(padY + static_cast<float>(rows) * height + grid.cellSpacing.y * static_cast<float>(rows - 1),
                 kListMinHeight, kListMaxHeight);
  l.fontSize = std::min(kRowFont[l.columns - 1], static_cast<int>(height * 0.5f));
  return l;
}

// Characters of a UTF-8 text (a Chinese character is about as wide as the font size, others narrower).
int Glyphs(const std::string& s) {
  int n = 0;
  for (char c : s)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void SetRect(GameObject* o, engine::Vector2 pos, engine::Vector2 size) {
  if (!o) return;
  o->rect.SetAnchoredPosition(pos);
  o->rect.SetSizeDelta(size);
}

// Lays one result row out for its cell: the lit mark at the left, the name after it, the count at the right.
// Every row of a result gets the same sizes, made for its longest name and count (in characters), so all
// rows keep one font size; it gets smaller only when the longest name and count would not fit.
void LayRow(GameObject* row, const ResultLayout& l, int nameGlyphs, int countGlyphs) {
  const float w = l.cell.x, h = l.cell.y;
  const float edge = std::round(h * 0.18f);
  if (auto* plate = row->GetComponent<engine::Image>()) plate->SetCornerRadius(h / 2);
  if (GameObject* face = row->Find("Face"))
    if (auto* image = face->GetComponent<engine::Image>()) image->SetCornerRadius(h / 2 - 4);
  const float dot = std::round(std::min(h * 0.62f, w * 0.12f));
  SetRect(row->Find("Dot"), {std::round(edge * 0.6f), 0}, {dot, dot});
  // A Chinese character is about as wide as the font size, a Latin letter or digit a little over half.
  const float countEm = std::max(1.5f, 0.62f * static_cast<float>(countGlyphs));
  const float x = std::round(edge * 0.6f) + dot + std::round(edge * 0.5f);
  const float room = w - x - edge;
  const int font =
      std::max(1, std::min(l.fontSize, static_cast<int>(room / (static_cast<float>(nameGlyphs) + countEm + 0.2f))));
  const float countWidth = countEm * static_cast<float>(font);
  if (auto* count = ChildText(row, "Count")) {
    count->SetFontSize(font);
    SetRect(count->gameObject(), {-edge, 0}, {countWidth, h});
  }
  if (auto* name = ChildText(row, "Name")) {
    name->SetFontSize(font);
    SetRect(name->gameObject(), {x, 0}, {std::max(1.0f, room - countWidth), h});
  }
}

} // namespace

void RedBagRainPanel::Bind(engine::Binder& b) {
  b.Field("rainTran", rainTran);
  b.Field("resultTran", resultTran);
  b.Field("startBtn", startBtn);
  b.Field("getBtn", getBtn);
  b.Field("okBtn", okBtn);
  b.Field("redBag", redBag);
  b.Field("countdown", countdown);
  b.Field("content", content);
  b.Field("resultCnt", resultCnt);
  b.Field("resultFeedback", resultFeedback);
  b.Field("dropParent", dropParent);
  b.Field("dropParent2", dropParent2);
  b.Field("dropParent3", dropParent3);
  b.Field("dropDestinationParent", dropDestinationParent);
  b.Field("emptyTip", emptyTip);
  b.Field("wonTip", wonTip);
  b.Field("banner", banner);
  b.Field("rowTemplate", rowTemplate);
}

void RedBagRainPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
}

void RedBagRainPanel::Start() {
  WireButton(startBtn, this, "RedBagRainPanel", "startBtn", [this] { OnStart(); });
  WireButton(getBtn, this, "RedBagRainPanel", "getBtn", [this] { OnGet(); });
  WireButton(okBtn, this, "RedBagRainPanel", "okBtn", [this] { OnExit(); });
  auto chance = ConfigLoader::GetConfig<ConstConfig>(6);
  ratio = chance ? static_cast<int>(chance->value) : 0;
  FillDrops(dropParent, drops, &dropsPos);
  FillDrops(dropParent2, drops2, &drops2Pos);
  FillDrops(dropParent3, drops3, &drops3Pos);
  FillDrops(dropDestinationParent, dropDestinations, nullptr);
}

void RedBagRainPanel::ShowDrops(bool shown) {
  SetShown(dropParent, shown);
  SetShown(dropParent2, shown);
  SetShown(dropParent3, shown);
}

void RedBagRainPanel::OnEnter() {
  BasePanel::OnEnter();
  getCnts = 0;
  ShowDrops(false);
  auto row = RedBagRow(game);
  const int seconds = row ? row->EffectTime : 0;
  if (countdown) {
    countdown->CountdownFrom = static_cast<float>(seconds);
    if (countdown->textDisplay) countdown->textDisplay->SetText(std::to_string(seconds));
    engine::ListenerKey key{this, "AfterRain"};
    countdown->onComplete.RemoveListener(key);
    countdown->onComplete.AddListener(key, [this] { AfterRain(); });
    // Back at the start value, waiting for the start button.
    countdown->Restart();
    countdown->StopCountdown();
  } else {
    Debug::LogError("RedBagRainPanel: countdown 未设置，红包雨不会结束");
  }
  if (game && game->audio.bgms.size() > 1) game->audio.ChangeBgm(game->audio.bgms[1]);
  SetShown(rainTran, true);
  if (startBtn) SetShown(startBtn->gameObject(), true);
  SetShown(resultTran, false);
  UpdateRedBagCnt();
  if (getBtn) SetShown(getBtn->gameObject(), false);
  if (banner) {
    banner->SetActive(true);
    if (auto* player = banner->GetComponent<engine::FeedbackPlayer>()) {
      player->Initialization();
      player->PlayFeedbacks();
    }
  }
  sfx::Play(gameObject(), sfx::kRainStart);
}

void RedBagRainPanel::Update() {
  // The closing seconds of the rain tick.
  if (!countdown || !countdown->isRunning() || !rainTran || !rainTran->activeSelf()) return;
  const int left = static_cast<int>(std::ceil(countdown->currentTime()));
  if (left >= 1 && left <= 3 && left != lastTick_) sfx::Play(gameObject(), sfx::kTick);
  lastTick_ = left;
}

void RedBagRainPanel::OnBackKey() {
  // While it rains the back key does nothing: the red bags caught are still to be paid.
  if (resultTran && resultTran->activeSelf()) {
    if (!engine::UIInput::Get().ignoringPresses()) OnExit();
  } else if (!(getBtn && getBtn->gameObject()->activeSelf())) {
    OnExit();
  }
}

void RedBagRainPanel::OnStart() {
  lastTick_ = 0;
  if (banner) banner->SetActive(false);
  if (startBtn) SetShown(startBtn->gameObject(), false);
  if (getBtn) SetShown(getBtn->gameObject(), true);
  if (countdown) {
    countdown->Restart();
    countdown->StartCountdown();
  }
  ShowDrops(true);
}

void RedBagRainPanel::OnGet() {
  const float r = engine::Random::Percent();
  if (r < static_cast<float>(ratio)) {
    ++getCnts;
    SetShown(redBag, true);
    UpdateRedBagCnt();
    if (auto* player = redBag ? redBag->GetComponent<engine::FeedbackPlayer>() : nullptr) {
      player->Initialization();
      player->PlayFeedbacks();
    }
  }
  engine::DebugManager::Log(fmt::format("红包雨获得红包  random:{0}   概率：{1}", r, ratio));
}

void RedBagRainPanel::UpdateRedBagCnt() {
  if (auto* text = ChildText(redBag, "Text")) text->SetText("+" + std::to_string(getCnts));
}

int RedBagRainPanel::FixedDrop() {
  if (!game || game->progression.randomTitles.empty()) {
    Debug::LogError("红包雨固定掉落时没有随机祝福语，改为随机掉落");
    return 0;
  }
  const int k = engine::Random::Range(0, static_cast<int>(game->progression.randomTitles.size()));
  const std::string& name = game->progression.randomTitles.At(static_cast<std::size_t>(k)).first;
  int id = 0;
  if (const auto* titles = ConfigLoader::GetConfigsList<TitleConfig>())
    for (const auto& title : *titles)
      if (title && title->Name == name) {
        id = title->id;
        break;
      }
  Debug::Log("红包雨固定掉落：" + name);
  if (id == 0) Debug::LogError("随机祝福语 \"{0}\" 不在 TitleConfig 中，改为随机掉落", name);
  return id;
}

int RedBagRainPanel::RandomDrop(int dropId) {
  auto rows = Drop::RandomDropGroup(dropId);
  const int id = rows && !rows->empty() && rows->front() ? rows->front()->propID : 0;
  Debug::Log("红包雨随机掉落：" + std::to_string(id));
  if (id == 0) Debug::LogError("红包雨的掉落 {0} 没有给出祝福语，这个红包作废", dropId);
  return id;
}

void RedBagRainPanel::AfterRain() {
  SetShown(rainTran, false);
  SetShown(resultTran, true);
  // The player is still tapping the catch button: the result stays until it has been seen.
  engine::UIInput::Get().IgnorePressesFor(kResultGuard);
  if (resultFeedback) {
    resultFeedback->Initialization();
    resultFeedback->PlayFeedbacks();
  }
  if (resultCnt) resultCnt->SetText(fmt::format("本轮抢到{0}个红包", getCnts));

  result_.clear();
  auto row = RedBagRow(game);
  int dropId = 0;
  if (!row || !Util::TryParseInt(row->Value, dropId))
    Debug::LogError("红包雨的 AdConfig Value \"{0}\" 不是掉落 id", row ? row->Value : std::string());
  const int needFix = game ? game->progression.GetNeedFixCnt(8) : 0;
  Debug::Log("红包雨固定掉落数：" + std::to_string(needFix));
  int fixedGiven = 0;
  for (int i = 0; i < getCnts; ++i) {
    int id = 0;
    // Only when more red bags were caught than fixed ones are owed: then the first needFix are fixed.
    if (needFix < getCnts && fixedGiven < needFix) {
      id = FixedDrop();
      ++fixedGiven;
    }
    // A fixed drop that found no title falls back to the drop rather than awarding nothing.
    if (id == 0) id = RandomDrop(dropId);
    if (id != 0) result_[id] += 1;
  }
  ShowResultRows();
  if (GamePanel* main = GamePanel::Existing(Game::ScreensOf(*this))) main->UpdateRandomTitle();
}

void RedBagRainPanel::ShowResultRows() {
  if (!content) {
    Debug::LogError("RedBagRainPanel: content 未设置，结果无法显示");
  } else {
    for (int i = 0; i < content->childCount(); ++i)
      content->GetChild(i)->SetActive(false);
  }
  auto first = ConfigLoader::GetConfig<TitleConfig>(1);
  const int limit = first ? first->Limit : INT_MAX;
  GameObject* templ = content ? content->Find("0") : nullptr;
  int shown = 0;
  bool titlesChanged = false;
  engine::PlayerPrefsScope scope; // the whole result is one store operation
  for (const auto& [id, won] : result_) {
    if (game) {
      auto owned = PlayerStore::GetDicIntData(StoreKeys::HadTitle);
      const int had = owned.Find(id) ? *owned.Find(id) : 0;
      PlayerStore::AddStringDicData(StoreKeys::HadTitle, id,
                                    static_cast<int>(std::min<long long>(limit, 1LL * had + won)));
    }
    auto title = ConfigLoader::GetConfig<TitleConfig>(id);
    if (!title) {
      Debug::LogError("红包获得数据错误");
      continue;
    }
    if (game) {
      if (std::string* lit = game->progression.randomTitles.Find(title->Name)) {
        *lit = "1";
        titlesChanged = true;
      }
    }
    if (GameObject* item = RowAt(shown, templ)) {
      if (auto* name = ChildText(item, "Name")) name->SetText(title->Name);
      if (auto* count = ChildText(item, "Count")) count->SetText("x" + std::to_string(won));
      item->SetActive(true);
    }
    ++shown;
  }
  if (titlesChanged) PlayerStore::SaveAllStringDicData(StoreKeys::RandomTitles, game->progression.randomTitles);
  SetShown(emptyTip, shown == 0);
  SetShown(wonTip, shown > 0);
  LayOutResult(shown);
}

void RedBagRainPanel::LayOutResult(int shown) {
  auto* grid = content ? content->GetComponent<engine::GridLayoutGroup>() : nullptr;
  GameObject* list = content ? content->parent() : nullptr; // the masked area
  GameObject* frame = list ? list->parent() : nullptr;
  if (!grid || !frame) return; // a template of fixed rows: nothing to fit
  if (frameChrome_ < 0) frameChrome_ = frame->rect.sizeDelta().y - list->rect.sizeDelta().y;
  const ResultLayout l = LayoutFor(shown, list->rect.sizeDelta().x, *grid);
  grid->constraintCount = l.columns;
  grid->cellSize = l.cell;
  list->rect.SetSizeDelta({list->rect.sizeDelta().x, l.listHeight});
  frame->rect.SetSizeDelta({frame->rect.sizeDelta().x, frameChrome_ + l.listHeight});
  std::vector<GameObject*> rows;
  int nameGlyphs = 1, countGlyphs = 1;
  for (int i = 0; i < content->childCount(); ++i) {
    GameObject* row = content->GetChild(i);
    if (!row->activeSelf()) continue;
    rows.push_back(row);
    if (GameObject* name = row->Find("Name"))
      if (auto* text = name->GetComponent<engine::Text>()) nameGlyphs = std::max(nameGlyphs, Glyphs(text->text()));
    if (GameObject* count = row->Find("Count"))
      if (auto* text = count->GetComponent<engine::Text>()) countGlyphs = std::max(countGlyphs, Glyphs(text->text()));
  }
  for (GameObject* row : rows)
    LayRow(row, l, nameGlyphs, countGlyphs);
  grid->Arrange();
}

GameObject* RedBagRainPanel::RowAt(int index, GameObject* templ) {
  if (!content) return nullptr;
  const std::string name = std::to_string(index);
  if (GameObject* existing = content->Find(name)) return existing;
  if (!rowTemplate) {
    Debug::LogError("RedBagRainPanel: 没有行模板，第 {0} 行无法显示", index);
    return nullptr;
  }
  GameObject* made = engine::Instantiate(*rowTemplate, content);
  if (!made) return nullptr;
  made->name = name;
  // Laid out like the template row when the content has no layout group of its own.
  if (templ) {
    made->rect = templ->rect;
    made->rect.SetAnchoredPosition(templ->rect.anchoredPosition() +
                                   engine::Vector2{0, templ->rect.sizeDelta().y * static_cast<float>(index)});
  }
  return made;
}

void RedBagRainPanel::OnExit() {
  BasePanel::OnExit();
  if (game && !game->audio.bgms.empty()) game->audio.ChangeBgm(game->audio.bgms[0]);
  if (GamePanel* main = GamePanel::Existing(Game::ScreensOf(*this))) main->PlayTween();
}

// ---------------------------------------------------------------- the falling layers

void RainFall::Bind(engine::Binder& b) {
  b.Field("speed", speed);
  b.Field("sway", sway);
  b.Field("spin", spin);
  b.Field("margin", margin);
}

void RainFall::Collect() {
  drops_.clear();
  for (int i = 0; i < gameObject()->childCount(); ++i) {
    GameObject* child = gameObject()->GetChild(i);
    // Fixed, uneven phases and paces so the bags do not move in step.
    const float phase = std::fmod(static_cast<float>(i) * 2.399963f, 6.2831853f);
    const float pace = 0.8f + 0.4f * std::fmod(static_cast<float>(i) * 0.618034f, 1.0f);
    drops_.push_back({child, child->rect.anchoredPosition(), phase, pace});
  }
}

void RainFall::Start() { Collect(); }

void RainFall::Update() {
  if (drops_.size() != static_cast<std::size_t>(gameObject()->childCount())) Collect();
  t_ += engine::Time::deltaTime;
  const float height = gameObject()->Size().y;
  const float span = height + 2 * margin;
  if (span <= 0) return;
  for (const Drop& d : drops_) {
    // The top of the layer in the child's anchored coordinates.
    const float top = -d.object->rect.anchorMin().y * height - margin;
    const float fallen = static_cast<float>(t_) * speed * d.pace;
    const float y = top + std::fmod(d.home.y - top + fallen, span);
    const float x = d.home.x + sway * std::sin(d.phase + static_cast<float>(t_) * 1.7f);
    d.object->rect.SetAnchoredPosition({x, y});
    d.object->rect.SetLocalRotation(spin * std::sin(d.phase * 2 + static_cast<float>(t_) * 2.3f));
  }
  engine::Engine::RequestFrame();
}
