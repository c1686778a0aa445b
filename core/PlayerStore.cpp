// The player's state in the per-device store. Reads go to the store every time; nothing is cached here.
// Texts that break the list or pair form can only come from outside (a cloud restore copies them verbatim):
// they are reported once, naming the key and the stored text, and read as no value at all.
#include "core/PlayerStore.h"

#include "core/Progression.h"

#include "config/Util.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"

using engine::Debug;
using engine::PlayerPrefs;

namespace {

template <class T>
void ReportMalformed(std::string_view key, const Decoded<T>& decoded, const std::optional<std::string>& stored) {
  Debug::LogError("存储的 \"{0}\" 格式错误（{1}），按无值处理：{2}", key, decoded.error, stored.value_or(""));
}

// A stored pair text through its parser; a broken one is reported and reads as empty.
template <class Dic, class Parse> Dic ReadDictionary(std::string_view key, Parse parse) {
  auto stored = PlayerStore::GetStringData(key);
  auto decoded = parse(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
  if (decoded.Malformed()) {
    ReportMalformed(key, decoded, stored);
    return {};
  }
  return std::move(decoded.value);
}

} // namespace

int PlayerStore::GetIntData(std::string_view key, int defaultVal) { return PlayerPrefs::GetInt(key, defaultVal); }

void PlayerStore::SaveIntData(std::string_view key, int val) { PlayerPrefs::SetInt(key, val); }

int PlayerStore::AddIntData(std::string_view key, int addVal) {
  int sum = GetIntData(key, 0) + addVal;
  SaveIntData(key, sum);
  return sum;
}

bool PlayerStore::HasKey(std::string_view key) { return PlayerPrefs::HasKey(key); }

std::optional<std::string> PlayerStore::GetStringData(std::string_view key) { return PlayerPrefs::GetString(key); }

std::string PlayerStore::GetStringData(std::string_view key, std::string_view defaultVal) {
  return PlayerPrefs::GetString(key, defaultVal);
}

void PlayerStore::SaveStringData(std::string_view key, std::string_view value) { PlayerPrefs::SetString(key, value); }

std::optional<std::vector<std::string>> PlayerStore::GetStringListData(std::string_view key) {
  auto stored = GetStringData(key);
  return Util::ParseStringListText(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
}

std::optional<std::vector<int>> PlayerStore::GetIntListData(std::string_view key) {
  auto stored = GetStringData(key);
  auto decoded = Util::TryParseIntListText(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
  if (decoded.Malformed()) ReportMalformed(key, decoded, stored);
  if (!decoded.Ok()) return std::nullopt;
  return std::move(decoded.value);
}

void PlayerStore::AddStringListData(std::string_view key, std::string_view val) {
  auto stored = GetStringData(key);
  std::string text = stored.value_or("");
  if (stored && !Util::IsBlank(*stored)) text.push_back(Util::splitStrs[1]);
  text.append(val);
  SaveStringData(key, text);
}

void PlayerStore::SaveStringListData(std::string_view key, const std::vector<std::string>& list) {
  SaveStringData(key, Util::ListToText(list));
}

PlayerStore::StringDic PlayerStore::GetDicStringData(std::string_view key) {
  return ReadDictionary<StringDic>(key, &Util::TryParseStringStringDictionary);
}

PlayerStore::IntDic PlayerStore::GetDicIntData(std::string_view key) {
  return ReadDictionary<IntDic>(key, &Util::TryParseIntIntDictionary);
}

void PlayerStore::SaveAllStringDicData(std::string_view key, const StringDic& dic) {
  SaveStringData(key, Util::DicToText(dic));
}

void PlayerStore::AddStringDicData(std::string_view key, int dicKey, int dicVal) {
  auto stored = GetStringData(key);
  std::string entry = Util::StringBuilder(dicKey, Util::splitStrs[0], dicVal);
  if (!stored || Util::IsBlank(*stored)) {
    SaveStringData(key, entry);
    return;
  }
  auto decoded = Util::TryParseIntIntDictionary(std::string_view(*stored));
  if (decoded.Malformed()) {
    // Rewriting would drop every other entry of the stored text; leave it for the player's next restore.
    ReportMalformed(key, decoded, stored);
    return;
  }
  if (decoded.value.ContainsKey(dicKey)) {
    decoded.value.Set(dicKey, dicVal);
    SaveStringData(key, Util::DicToText(decoded.value));
  } else {
    SaveStringData(key, *stored + Util::splitStrs[1] + entry);
  }
}

void PlayerStore::OnStoreFailed(bool diskFull) {
  progression_.ReadBack();
  if (services_.screens) services_.screens->StoreResynced();
  if (storeFailureTold_) return;
  storeFailureTold_ = true;
  ShowTips(services_, diskFull ? kDiskFullTip : kStoreFailedTip);
}
