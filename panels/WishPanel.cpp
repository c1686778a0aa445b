#include "panels/WishPanel.h"

#include "config/ConfigLoader.h"
#include "config/Util.h"
#include "core/GameManager.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/GamePanel.h"
#include "panels/RewardFx.h"
#include "ui/ButtonWiring.h"
#include "ui/UIManager.h"

using engine::Debug;

namespace {

// The code point of the UTF-8 sequence at text[i] and its length; an invalid byte reads as itself, one long.
char32_t Decode(std::string_view text, size_t i, size_t& len) {
  const auto b = static_cast<unsigned char>(text[i]);
  auto cont = [&](size_t k) { return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80; };
  if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
    len = 3;
    return (char32_t(b & 0x0F) << 12) | (char32_t(text[i + 1] & 0x3F) << 6) | char32_t(text[i + 2] & 0x3F);
  }
  if (b >= 0xC2 && b <= 0xDF && cont(1)) {
    len = 2;
    return (char32_t(b & 0x1F) << 6) | char32_t(text[i + 1] & 0x3F);
  }
  if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    len = 4;
    return (char32_t(b & 0x07) << 18) | (char32_t(text[i + 1] & 0x3F) << 12) | (char32_t(text[i + 2] & 0x3F) << 6) |
           char32_t(text[i + 3] & 0x3F);
  }
  len = 1;
  return b;
}

// The characters of a text, each as its own UTF-8 piece.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t i = 0, len = 1; i < text.size(); i += len) {
    Decode(text, i, len);
    out.push_back(text.substr(i, len));
  }
  return out;
}

} // namespace

void WishPanel::Bind(engine::Binder& b) {
  b.Field("icon", icon);
  b.Field("refreshBtn", refreshBtn);
  b.Field("wishContent", wishContent);
  b.Field("inputField", inputField);
  b.Field("costBtn", costBtn);
  b.Field("closeBtn", closeBtn);
  b.Field("redBagCnt", redBagCnt);
  b.Field("icons", icons);
  b.Field("wishMadeAudio", wishMadeAudio);
}

void WishPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
}

void WishPanel::Start() {
  // Without a blocked-word table the filter does nothing (the start has warned of it).
  if (!engine::Resources::Locate(ConfigPath::GetPath<ShieldingConfig>(), {".json"}).empty()) {
    const auto* words = ConfigLoader::GetConfigs<ShieldingConfig>();
    shielding = words ? *words : decltype(shielding){};
  }
  WireButton(refreshBtn, this, "WishPanel", "refreshBtn", [this] { OnRefresh(); });
  WireButton(closeBtn, this, "WishPanel", "closeBtn", [this] { OnExit(); });
  WireButton(costBtn, this, "WishPanel", "costBtn", [this] { OnCost(); });
  if (inputField) {
    engine::ListenerKey key{this, "inputField"};
    inputField->onValueChanged.RemoveListener(key);
    inputField->onValueChanged.AddListener(key, [this](const std::string& t) { OnInputChanged(t); });
  } else {
    Debug::LogError("WishPanel: inputField 未设置");
  }
  test = false;
}

WishPanel* WishPanel::Open(UIManager& ui, std::function<void()> whenOpen) {
  auto* wish = dynamic_cast<WishPanel*>(ui.GetPanel(UIPanelType::WishPanel));
  if (!wish) return nullptr;
  wish->whenOpen_ = std::move(whenOpen);
  ui.PushPanel(UIPanelType::WishPanel);
  wish->whenOpen_ = nullptr;
  return wish;
}

void WishPanel::OnEnter() {
  BasePanel::OnEnter();
  Debug::Log("打开许愿页面");
  {
    // The badge going off and, on a lit row, the fresh row drawn by its action are one store operation.
    engine::PlayerPrefsScope scope;
    PlayerStore::SaveIntData(StoreKeys::RedBagWishNew, 0);
    iconInd = PlayerStore::GetIntData(StoreKeys::WishIconInd, 0);
    ShowIcon();
    UpdateWishCnt();
    if (whenOpen_) {
      auto action = std::move(whenOpen_);
      whenOpen_ = nullptr;
      action();
    }
  }
  if (GamePanel* main = GamePanel::Existing(Game::ScreensOf(*this))) main->UpdateWishRed();
  Debug::Log("OnEnter 函数执行结束");
}

void WishPanel::ShowIcon() {
  if (!icon) return;
  if (iconInd >= 0 && iconInd < static_cast<int>(icons.size())) {
    icon->SetSprite(icons[static_cast<size_t>(iconInd)]);
  } else {
    // A stored index that no icon has (the list changed, or an outside writer broke the value).
    Debug::LogError("WishPanel: 图标序号 {0} 超出范围（共 {1} 个）", iconInd, icons.size());
    if (!icons.empty()) icon->SetSprite(icons.front());
  }
}

void WishPanel::UpdateWishCnt() {
  if (!redBagCnt) return;
  redBagCnt->SetText("x" + std::to_string(PlayerStore::GetIntData(StoreKeys::RedBagWish, 0)));
}

void WishPanel::OnRefresh() {
  ++iconInd;
  // The button cycles through all icons but the last one.
  if (iconInd >= static_cast<int>(icons.size()) - 1) iconInd = 0;
  ShowIcon();
  PlayerStore::SaveIntData(StoreKeys::WishIconInd, iconInd);
}

std::string WishPanel::Probe(std::string_view text) {
  std::string probe;
  probe.reserve(text.size());
  for (size_t i = 0, len = 1; i < text.size(); i += len) {
    const char32_t c = Decode(text, i, len);
    if (c >= 0x4E00 && c <= 0x9FA5) probe.append(text.substr(i, len));
  }
  return probe;
}

std::string WishPanel::DrawableOnly(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0, len = 1; i < text.size(); i += len) {
    const char32_t c = Decode(text, i, len);
    const bool broken = len == 1 && c >= 0x80; // a byte that is no UTF-8
    if (c < 0x20 || (!broken && engine::CanDrawCharacter(static_cast<uint32_t>(c)))) out.append(text.substr(i, len));
  }
  return out;
}

std::string WishPanel::RemoveCharsOf(std::string_view text, std::string_view word) {
  const std::vector<std::string_view> remove = Characters(word);
  std::string out;
  out.reserve(text.size());
  for (std::string_view ch : Characters(text))
    if (std::find(remove.begin(), remove.end(), ch) == remove.end()) out.append(ch);
  return out;
}

std::string WishPanel::StoredWishText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '|')
      out.append("｜");
    else
      out.push_back(c);
  }
  return out;
}

void WishPanel::OnInputChanged(const std::string& t) {
  if (!inputField) return;
  // Emoji and other characters that the font has no picture of would show as empty boxes on the card
  // and in its saved picture: they are left out as they are typed.
  if (std::string drawn = DrawableOnly(t); drawn != t) {
    inputField->SetText(std::move(drawn)); // a change of its own, which runs the word filter
    return;
  }
  if (shielding.empty()) return;
  // Blanks, letters, digits and punctuation between Chinese characters do not hide a word.
  const std::string probe = Probe(t);
  if (probe.empty()) return;
  for (const auto& [id, row] : shielding) {
    if (!row || row->name.empty() || probe.find(row->name) == std::string::npos) continue;
    // Setting the text raises a change of its own, which filters the shorter text again before this loop
    // goes on; it ends because every round removes characters.
    inputField->SetText(RemoveCharsOf(inputField->text(), row->name));
  }
}

std::string WishPanel::CurrentWish() const {
  if (inputField) return inputField->text();
  return wishContent ? wishContent->text() : std::string();
}

void WishPanel::OnCost() {
  const std::string wish = CurrentWish();
  if (Util::IsBlank(wish) || wish == defaultStr) {
    engine::DebugManager::Log("愿望内容为空，不进行许愿");
    return;
  }
  if (!game) {
    Debug::LogError("WishPanel: 没有 GameManager");
    return;
  }
  if (PlayerStore::GetIntData(StoreKeys::RedBagWish, 0) <= 0 && !test) {
    game->ShowTips("许愿次数不足");
    return;
  }
  const auto failures = engine::PlayerPrefs::failures();
  {
    // The wish, the count and the first-wish time land together or not at all.
    engine::PlayerPrefsScope scope;
    PlayerStore::AddStringListData(StoreKeys::BlessingContents, StoredWishText(wish));
    game->progression.ChangeRedBagWish(-1);
    if (PlayerStore::GetIntData(StoreKeys::FirstWishDay, 0) == 0)
      PlayerStore::SaveIntData(StoreKeys::FirstWishDay,
                               static_cast<int>(GameManager::ConvertToUnixOfTime(NowOf(game))));
  }
  UpdateWishCnt();
  // A wish the store could not take stays in the field, for the player to make again.
  if (engine::PlayerPrefs::failures() != failures) return;
  if (wishMadeAudio) game->audio.PlaySound(wishMadeAudio);
  // The wish goes up as a lantern from the box it was written in, clear of the hint under the box.
  engine::GameObject* box = inputField ? inputField->gameObject() : nullptr;
  rewardfx::Celebrate(box ? box : gameObject(), kWishSentText, rewardfx::Burst::Lantern, {});
  if (inputField) inputField->SetText(defaultStr);
}
