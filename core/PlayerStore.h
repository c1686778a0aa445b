#pragma once
// The player's state in the per-device store (engine::PlayerPrefs), one key per value (core/StoreKeys.h),
// with the list and pair texts of config/Util.h. Those texts are copied verbatim to and from the cloud, so
// their form is fixed. The store operations are plain functions of the store; an instance adds the checked
// reads of values outside writers (a cloud restore) may have broken, and what a failed write does.
#include "config/GameData.h"
#include "config/OrderedDict.h"
#include "core/GameServices.h"
#include "core/StoreKeys.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Progression;

class PlayerStore {
public:
  using StringDic = OrderedDict<std::string, std::string>;
  using IntDic = OrderedDict<int, int>;

  // The progression it reads back and the screens it tells when a write fails; the designer data the
  // checked reads judge by (none: every stored id is taken as it is).
  PlayerStore(Progression& progression, const GameServices& services, const std::shared_ptr<GameData>& gameData)
      : progression_(progression), services_(services), gameData_(gameData) {}

  // ---- store operations ----
  static int GetIntData(std::string_view key, int defaultVal);
  static void SaveIntData(std::string_view key, int val);
  static int AddIntData(std::string_view key, int addVal);
  static bool HasKey(std::string_view key);
  static std::optional<std::string> GetStringData(std::string_view key);
  static std::string GetStringData(std::string_view key, std::string_view defaultVal);
  static void SaveStringData(std::string_view key, std::string_view value);
  static std::optional<std::vector<std::string>> GetStringListData(std::string_view key);
  static std::optional<std::vector<int>> GetIntListData(std::string_view key);
  static void AddStringListData(std::string_view key, std::string_view val);
  static void SaveStringListData(std::string_view key, const std::vector<std::string>& list);
  static StringDic GetDicStringData(std::string_view key);
  static IntDic GetDicIntData(std::string_view key);
  static void SaveAllStringDicData(std::string_view key, const StringDic& dic);
  static void AddStringDicData(std::string_view key, int dicKey, int dicVal);

  // ---- checked reads ----
  // The id when the designer data holds that cat, else cat 1 with one error line.
  int ValidCatId(int id) const;
  // "UsingCatId" through ValidCatId.
  int GetUsingCatId() const;
  // "UnlcokCats" without the ids that name no cat (one error line with the stored text); none when nothing
  // is stored or the text is broken.
  std::optional<std::vector<int>> GetUnlockedCats() const;
  // A stored counter read at start: below its floor it is reported, and the floor is stored and answered.
  static int CheckedCounter(std::string_view key, int value, int floor);

  // A write of the player's state did not reach the store (a full disk): the counters in memory are read
  // back from the store, so that the screen shows what is saved, and the player is told once per run.
  void OnStoreFailed(bool diskFull);
  static constexpr const char* kDiskFullTip = "存储空间不足，进度暂时无法保存";
  static constexpr const char* kStoreFailedTip = "进度保存失败，请稍后再试";

private:
  Progression& progression_;
  const GameServices& services_;
  const std::shared_ptr<GameData>& gameData_;
  bool storeFailureTold_ = false;
};
