// Checked reads of stored values that outside writers may have broken. The game itself only stores ids it
// took from the designer data and counters it counted, but a cloud restore copies whatever the cloud holds.
#include "core/PlayerStore.h"

#include "config/Util.h"
#include "engine/Log.h"

#include <algorithm>

using engine::Debug;

namespace {

bool HasCat(const GameData& data, int id) {
  const auto& cats = data.CatInfoes();
  return std::any_of(cats.begin(), cats.end(), [id](const CatInfo& c) { return c.id == id; });
}

} // namespace

int PlayerStore::ValidCatId(int id) const {
  // Without designer data there is nothing to judge by (its loading has reported that already).
  if (!gameData_ || HasCat(*gameData_, id)) return id;
  Debug::LogError("猫咪 id {0} 不存在，改用猫咪 1", id);
  return 1;
}

int PlayerStore::GetUsingCatId() const {
  const int stored = GetIntData(StoreKeys::UsingCatId, 0);
  if (!gameData_ || HasCat(*gameData_, stored)) return stored;
  Debug::LogError("存储的 \"{0}\" = {1} 不是猫咪 id，改用猫咪 1", StoreKeys::UsingCatId, stored);
  return 1;
}

std::optional<std::vector<int>> PlayerStore::GetUnlockedCats() const {
  auto ids = GetIntListData(StoreKeys::UnlcokCats);
  if (!ids || !gameData_) return ids;
  std::vector<int> known;
  known.reserve(ids->size());
  for (int id : *ids)
    if (HasCat(*gameData_, id)) known.push_back(id);
  if (known.size() != ids->size())
    Debug::LogError("存储的 \"{0}\" 含有不存在的猫咪 id，已忽略：{1}", StoreKeys::UnlcokCats,
                    GetStringData(StoreKeys::UnlcokCats, ""));
  return known;
}

int PlayerStore::CheckedCounter(std::string_view key, int value, int floor) {
  if (value >= floor) return value;
  // Below the floor a counter breaks the game (a tap that takes points away, a level with no row): the
  // value is reported, and the floor is read and stored in its place.
  Debug::LogError("存储的 \"{0}\" = {1} 无效，改为 {2}", key, value, floor);
  SaveIntData(key, floor);
  return floor;
}
