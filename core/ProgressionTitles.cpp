// Titles: which title a red bag gives, the row of random titles the player lights, and the owned counts.
#include "core/Progression.h"

#include "core/PlayerStore.h"

#include "config/ConfigLoader.h"
#include "config/Drop.h"
#include "config/Util.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"

#include <algorithm>

using engine::Debug;

namespace {

constexpr int kRandomTitleDrop = 3; // ConstConfig: the DropConfig of the row of random titles
constexpr int kRedBagTargets = 9;   // ConstConfig: weighted targets of lit titles for a red bag
constexpr int kMaxOwned = 999;

std::shared_ptr<const TitleConfig> TitleByName(std::string_view name) {
  if (const auto* titles = ConfigLoader::GetConfigsList<TitleConfig>())
    for (const auto& t : *titles)
      if (t->Name == name) return t;
  return nullptr;
}

// One more of a title in the stored counts (at most kMaxOwned), decoding the stored text once: a changed
// count is rewritten in place, a new title goes last, and a text that does not decode is left as it is.
void CountOwnedTitle(std::string_view key, int id) {
  auto stored = PlayerStore::GetStringData(key);
  const std::string first = Util::StringBuilder(id, Util::splitStrs[0], 1);
  if (!stored || stored->empty()) {
    PlayerStore::SaveStringData(key, first);
    return;
  }
  auto decoded = Util::TryParseIntIntDictionary(std::string_view(*stored));
  if (decoded.Malformed()) {
    Debug::LogError("存储的 \"{0}\" 格式错误（{1}），按无值处理：{2}", key, decoded.error, *stored);
    // Only white space holds nothing to keep; rewriting anything else would drop every other entry of the
    // stored text, so it is left for the player's next restore.
    if (Util::IsBlank(*stored)) PlayerStore::SaveStringData(key, first);
    return;
  }
  if (int* had = decoded.value.Find(id)) {
    *had = *had >= kMaxOwned ? kMaxOwned : *had + 1;
    PlayerStore::SaveStringData(key, Util::DicToText(decoded.value));
  } else {
    stored->push_back(Util::splitStrs[1]);
    stored->append(first);
    PlayerStore::SaveStringData(key, *stored);
  }
}

} // namespace

int Progression::GetNeedFixCnt(int id) const {
  auto row = ConfigLoader::GetConfig<ConstConfig>(id);
  if (!row) return 0;
  auto entries = Util::ParseStringToIntArray(row->stringVal);
  std::vector<long long> totals;
  totals.reserve(entries.size());
  long long running = 0;
  for (const auto& e : entries) {
    running += e.size() >= 2 ? e[1] : 0;
    totals.push_back(running);
  }
  const long long total = running;
  const int r = total > 0 ? engine::Random::Range(0, static_cast<int>(std::min<long long>(total, INT32_MAX))) : 0;
  // Greater than or equal, not greater: r = 0 always picks the first entry.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (totals[i] >= r) return entries[i].empty() ? 0 : entries[i][0];
  return 0;
}

int Progression::GetRandomTitleLighted() const {
  return static_cast<int>(
      std::count_if(randomTitles.begin(), randomTitles.end(), [](const auto& e) { return e.second == "1"; }));
}

void Progression::GetTitle() {
  const int target = GetNeedFixCnt(kRedBagTargets);
  std::shared_ptr<const TitleConfig> title;
  if (GetRandomTitleLighted() < target && !randomTitles.empty()) {
    // Any title of the row, lit or not.
    const auto& entry =
        randomTitles.At(static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(randomTitles.size()))));
    title = TitleByName(entry.first);
    if (!title) Debug::LogError("随机祝福语 \"{0}\" 不在 TitleConfig 中，改为按等级掉落", entry.first);
  }
  if (!title) {
    auto level = GetTheLevelConfig(CurLevel);
    Drop::Rows rows;
    if (level) rows = Drop::RandomDropGroup(level->DropID).value_or(Drop::Rows{});
    if (rows.empty()) {
      Debug::LogError("等级 {0} 的红包没有掉落任何祝福语", CurLevel);
      return;
    }
    title = ConfigLoader::GetConfig<TitleConfig>(rows.front()->propID);
    if (!title) return;
  }
  getTitleId = title->id;

  BasePanel* panel = OpenScreen(services_, UIPanelType::GetBlessNamePanel);
  if (services_.screens) services_.screens->InitAwardPanel(panel, title->Name);

  engine::PlayerPrefsScope scope;
  if (auto* value = randomTitles.Find(title->Name)) {
    *value = "1";
    PlayerStore::SaveAllStringDicData(StoreKeys::RandomTitles, randomTitles);
  }
  CountOwnedTitle(StoreKeys::HadTitle, getTitleId);
}

void Progression::DrawRandomTitles() {
  randomTitles.clear();
  auto drop = ConfigLoader::GetConfig<ConstConfig>(kRandomTitleDrop);
  const int dropId = drop ? static_cast<int>(drop->value) : 0;
  const Drop::Rows rows = Drop::RandomDropGroup(dropId).value_or(Drop::Rows{});
  for (const auto& row : rows) {
    auto title = ConfigLoader::GetConfig<TitleConfig>(row->propID);
    if (!title) continue;
    if (!randomTitles.Add(title->Name, "0"))
      Debug::LogError("随机祝福语的掉落 {0} 重复给出了 \"{1}\"", dropId, title->Name);
  }
  engine::PlayerPrefsScope scope;
  PlayerStore::SaveAllStringDicData(StoreKeys::RandomTitles, randomTitles);
  PlayerStore::SaveIntData(StoreKeys::RandomTitlesWished, 0); // the fresh row's wish is still to be earned
}

void Progression::SetRandomTitle() {
  DrawRandomTitles();
  if (services_.screens) services_.screens->RandomTitlesDrawn();
}

void Progression::LoadRandomTitles() {
  randomTitles = PlayerStore::GetDicStringData(StoreKeys::RandomTitles);
  for (const auto& [name, lit] : randomTitles) {
    if (!TitleByName(name)) {
      Debug::LogError("存储的 \"{0}\" 中的 \"{1}\" 不是祝福语，重新抽取：{2}", StoreKeys::RandomTitles, name,
                      PlayerStore::GetStringData(StoreKeys::RandomTitles, ""));
      randomTitles.clear();
      return;
    }
  }
}

bool Progression::FitRandomTitles(std::size_t slots) {
  if (randomTitles.size() <= slots) return true;
  Debug::LogError("存储的 \"{0}\" 有 {1} 个祝福语，多于 {2} 个位置，重新抽取：{3}", StoreKeys::RandomTitles,
                  randomTitles.size(), slots, PlayerStore::GetStringData(StoreKeys::RandomTitles, ""));
  SetRandomTitle();
  return false;
}
