// The cloud save of the host flavour: the player's record goes up when the game goes to the background and
// comes back once per start; the "score" of the friends' ranking is published when wishes change.
//
// Nothing the cloud answers overwrites progress it has never seen: the store keeps the digest of the record
// last exchanged with the cloud. Local changes on top of a cloud record that has not moved since are
// uploaded instead of restored over; any other restore first keeps the local record as a backup. A record is
// checked whole before anything is stored, and stored in one transaction.
#include "core/GameManager.h"
#include "core/GameUserData.h"

#include "config/Util.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Timers.h"
#include "online/host/HostPlatform.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fmt/format.h>

using engine::Debug;
using engine::PlayerPrefsScope;

namespace {

constexpr float kFirstRetrySeconds = 5, kLongestRetrySeconds = 60;

// A fresh start's record holds nothing worth a backup.
bool HoldsProgress(const GameUserData& r) {
  auto num = [](const std::string& t) {
    int n = 0;
    return GameUserData::ParseDecimal(t, n) ? n : 0;
  };
  return num(r.Level) > 1 || num(r.BlessingCnt) > 0 || num(r.RedBag) > 0 || num(r.RedBagWish) > 0 ||
         num(r.TrusureBagExp) > 0 || !r.BlessingContents.empty() || !r.HadTitle.empty();
}

} // namespace

GameUserData GameManager::CollectUserData() const {
  GameUserData record;
  for (const auto& m : GameUserData::Members()) {
    if (m.isInt)
      record.*m.field = std::to_string(GetIntData(m.key, 0));
    else
      record.*m.field = GetStringData(m.key).value_or(std::string());
  }
  return record;
}

std::string GameManager::Digest(const GameUserData& record) {
  const std::string text = record.ToJson();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

void GameManager::UploadSaveData() { CallSetUserData(CollectUserData()); }

void GameManager::CallSetUserData(const GameUserData& gameUserData) {
  // The latest record wins: a record still waiting is replaced, never sent beside the one in flight.
  pendingUpload_ = std::make_shared<GameUserData>(gameUserData);
  if (!uploadInFlight_) SendPendingUpload();
}

void GameManager::SendPendingUpload() {
  host::HostPlatform* h = host::Current();
  if (!h || !pendingUpload_ || uploadInFlight_) return;
  auto record = pendingUpload_;
  pendingUpload_.reset();
  uploadInFlight_ = true;
  host::Callbacks cb;
  cb.success = [this, record](const std::string&) {
    uploadInFlight_ = false;
    retrySeconds_ = 0;
    SaveStringData(kCloudDigestKey, Digest(*record));
    SendPendingUpload();
  };
  cb.fail = [this, record](const std::string& message) {
    uploadInFlight_ = false;
    Debug::LogWarning("云存档上传失败: {0}", message);
    if (!pendingUpload_) pendingUpload_ = record; // a newer record, when there is one, goes instead
    retrySeconds_ = retrySeconds_ <= 0 ? kFirstRetrySeconds : std::min(retrySeconds_ * 2, kLongestRetrySeconds);
    if (retryArmed_) return;
    retryArmed_ = true;
    engine::Timers::Add(retrySeconds_, [this] {
      retryArmed_ = false;
      SendPendingUpload();
    });
  };
  h->CallFunction("setUserData", record->ToJson(), std::move(cb));
}

void GameManager::OnHostShow() { SendPendingUpload(); }

void GameManager::CallGetUserData() {
  host::HostPlatform* h = host::Current();
  if (!h) return;
  host::Callbacks cb;
  cb.success = [this](const std::string& result) { OnUserDataAnswer(result); };
  cb.fail = [](const std::string& message) { Debug::LogWarning("云存档读取失败, 使用本机进度: {0}", message); };
  h->CallFunction("getUserData", C{"haha"}.ToJson(), std::move(cb));
}

void GameManager::StoreUserData(const GameUserData& record) {
  for (const auto& m : GameUserData::Members()) {
    const std::string& text = record.*m.field;
    if (!m.isInt) {
      SaveStringData(m.key, text);
      continue;
    }
    int n = 0;
    // An empty int member holds no value and keeps the stored one.
    if (GameUserData::ParseDecimal(text, n)) SaveIntData(m.key, n);
  }
  // The row's wish travels inside the record's wish count: a row that arrives fully lit was paid on the
  // device that lit it, and must not pay again here.
  const auto row = Util::TryParseStringStringDictionary(record.RandomTitles);
  bool lit = row.Ok() && !row.value.empty();
  for (const auto& entry : row.value) lit = lit && entry.second == "1";
  SaveIntData(keyRandomTitlesWished, lit ? 1 : 0);
}

void GameManager::OnUserDataAnswer(const std::string& result) {
  auto j = nlohmann::json::parse(result, nullptr, false);
  if (!j.is_object()) {
    Debug::LogError("云存档: getUserData 的回答不是 JSON 对象, 本机进度不变");
    return;
  }
  const GameUserData local = CollectUserData();
  const std::string localDigest = Digest(local);
  const std::optional<std::string> exchanged = GetStringData(kCloudDigestKey);
  const bool localUnsent = exchanged && *exchanged != localDigest;

  if (j.contains("data")) {
    GameUserData cloud;
    std::string bad;
    if (!GameUserData::FromJson(j["data"], cloud, bad)) {
      Debug::LogError("云存档: 记录有误 ({0}), 什么也没有存", bad);
      return;
    }
    if (localUnsent && Digest(cloud) == *exchanged) {
      Debug::Log("云存档: 本机有尚未上传的进度, 云端未变, 上传本机进度");
      UploadSaveData();
      SetUserCloudStorage();
      return;
    }
    {
      PlayerPrefsScope scope;
      GameUserData applied = cloud;
      if (applied.UserArea.empty()) applied.UserArea = local.UserArea;
      if (applied != local && HoldsProgress(local)) {
        SaveStringData(kLocalBackupKey, local.ToJson());
        Debug::Log("云存档: 本机进度已备份, 可在设置中恢复");
      }
      StoreUserData(cloud);
      SaveStringData(kCloudDigestKey, Digest(cloud));
    }
  } else {
    if (localUnsent && *exchanged == kNoCloudRecord) {
      Debug::Log("云存档: 云端没有记录, 上传本机进度");
      UploadSaveData();
      SetUserCloudStorage();
      return;
    }
    PlayerPrefsScope scope;
    SaveIntData(keyAudioOpen, 1);
    SaveIntData(keyBGMOpen, 1);
    if (!exchanged) SaveStringData(kCloudDigestKey, kNoCloudRecord);
  }
  GameInit();
  InitBgmVolumeSet();
  SetUserCloudStorage();
}

void GameManager::SetUserCloudStorage() {
  host::HostPlatform* h = host::Current();
  if (!h) return;
  int score = GetIntData(keyRedBagWish, 0);
  if (auto items = GetStringListData(keyBlessingContents); items && !items->empty())
    score += static_cast<int>(items->size());
  h->SetUserCloudStorage({{"score", std::to_string(score)}}, {});
}

bool GameManager::HasLocalBackup() { return HasKey(kLocalBackupKey); }

bool GameManager::RestoreLocalBackup() {
  const std::optional<std::string> text = GetStringData(kLocalBackupKey);
  if (!text) return false;
  GameUserData backup;
  std::string bad;
  if (!GameUserData::FromJson(nlohmann::json::parse(*text, nullptr, false), backup, bad)) {
    Debug::LogError("本机进度备份有误 ({0}), 无法恢复", bad);
    return false;
  }
  {
    PlayerPrefsScope scope;
    StoreUserData(backup);
    engine::PlayerPrefs::DeleteKey(kLocalBackupKey);
  }
  Debug::Log("本机进度已恢复");
  GameInit();
  InitBgmVolumeSet();
  UploadSaveData();
  SetUserCloudStorage();
  return true;
}
