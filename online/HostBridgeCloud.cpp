// The cloud save of the host flavour: the player's record goes up when the game goes to the background and
// is compared with the cloud's once per start; the "score" of the friends' ranking is published when wishes
// change.
//
// The store keeps the record last exchanged with the cloud and its version (the base). Writes build on the
// base's version; when the cloud has moved past it, the game merges base, local and cloud (core/CloudMerge.h)
// and writes the merge. The record in flight is noted before it is sent, so that a write the service stored
// before the game could note it is known as the game's own at the next answer. Nothing goes up before the
// first answer of the cloud, and every merge or restore that replaces local values keeps the local record
// among the last backups.
#include "online/HostBridge.h"

#include "core/CloudMerge.h"
#include "core/GameManager.h"
#include "core/GameUserData.h"
#include "core/SignIn.h"

#include "config/Util.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Timers.h"
#include "host/HostPlatform.h"
#include "protocol/Answers.h"
#include "protocol/Routes.h"
#include "ui/BasePanel.h"
#include "ui/UIManager.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fmt/format.h>

using engine::Debug;
using engine::PlayerPrefsScope;
using nlohmann::json;

namespace {

constexpr float kFirstRetrySeconds = 5, kLongestRetrySeconds = 60;
// The store of an earlier version kept a digest of the last exchanged record instead of the base, and one
// backup.
constexpr const char* kOldDigestKey = "CloudSyncDigest";
constexpr const char* kOldBackupKey = "CloudLocalBackup";
constexpr const char* kOldNoRecord = "-";

// A fresh start's record holds nothing worth a backup.
bool HoldsProgress(const GameUserData& r) {
  auto num = [](const std::string& t) {
    int n = 0;
    return GameUserData::ParseDecimal(t, n) ? n : 0;
  };
  return num(r.Level) > 1 || num(r.BlessingCnt) > 0 || num(r.RedBag) > 0 || num(r.RedBagWish) > 0 ||
         num(r.TrusureBagExp) > 0 || num(r.TrusureBagLevel) > 1 || num(r.ClickReward) > 1 ||
         !r.BlessingContents.empty() || !r.HadTitle.empty() || !r.UnlcokCats.empty();
}

std::string Digest(const GameUserData& record) {
  const std::string text = record.ToJson();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

std::optional<GameUserData> RecordOf(const json& j) {
  GameUserData r;
  std::string bad;
  if (!GameUserData::FromJson(j, r, bad)) return std::nullopt;
  return r;
}

// What the store knows of the cloud. `known` false: this device never exchanged a record. `unsure`: it did,
// but what it exchanged is lost (a broken base, or an old digest that matches neither side).
struct Base {
  bool known = false, unsure = false;
  std::optional<std::int64_t> version; // none: the cloud had no record
  std::optional<GameUserData> record;
};

nlohmann::ordered_json VersionJson(std::optional<std::int64_t> v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

Base ReadBase() {
  Base b;
  const auto text = PlayerStore::GetStringData(HostBridge::kCloudBaseKey);
  if (!text) return b;
  b.known = true;
  const json j = json::parse(*text, nullptr, false);
  const bool versionOk = j.is_object() && j.contains("version") &&
                         (j["version"].is_null() || j["version"].is_number_integer());
  if (versionOk && j["version"].is_number_integer()) b.version = j["version"].get<std::int64_t>();
  if (versionOk && j.contains("record") && !j["record"].is_null()) b.record = RecordOf(j["record"]);
  if (!versionOk || (b.version.has_value() != b.record.has_value())) {
    Debug::LogError("云存档: 存储的同步基准有误, 下次同步按双方较多的进度合并");
    b.unsure = true;
  }
  return b;
}

void SaveBase(std::optional<std::int64_t> version, const std::optional<GameUserData>& record) {
  const nlohmann::ordered_json j{{"version", VersionJson(version)},
               {"record", record ? nlohmann::ordered_json::parse(record->ToJson()) : nlohmann::ordered_json(nullptr)}};
  PlayerStore::SaveStringData(HostBridge::kCloudBaseKey, j.dump());
  engine::PlayerPrefs::DeleteKey(HostBridge::kCloudInFlightKey);
  engine::PlayerPrefs::DeleteKey(kOldDigestKey);
}

std::optional<GameUserData> ReadInFlight() {
  const auto text = PlayerStore::GetStringData(HostBridge::kCloudInFlightKey);
  if (!text) return std::nullopt;
  const json j = json::parse(*text, nullptr, false);
  if (!j.is_object() || !j.contains("record")) return std::nullopt;
  return RecordOf(j["record"]);
}

// The base of a store written before the base was kept: its digest names the record last exchanged.
Base OldBase(const std::optional<GameUserData>& cloud, std::int64_t version) {
  Base b;
  const auto digest = PlayerStore::GetStringData(kOldDigestKey);
  if (!digest) return b;
  b.known = true;
  if (*digest == kOldNoRecord) return b;
  if (cloud && Digest(*cloud) == *digest) {
    b.version = version;
    b.record = cloud;
  } else {
    b.unsure = true;
  }
  return b;
}

// An empty int member holds no value: it reads as the other record's.
GameUserData Filled(GameUserData r, const GameUserData& from) {
  for (const auto& m : GameUserData::Members())
    if (m.isInt && (r.*m.field).empty()) r.*m.field = from.*m.field;
  return r;
}

// The same progress, a member without a value on one side matching anything.
bool Same(const GameUserData& a, const GameUserData& b) { return Filled(a, b) == Filled(b, a); }

void SaveBackups(const std::vector<LocalBackup>& backups) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& b : backups)
    list.push_back({{"time", b.time}, {"record", nlohmann::ordered_json::parse(b.record.ToJson())}});
  PlayerStore::SaveStringData(HostBridge::kCloudBackupsKey, list.dump());
  engine::PlayerPrefs::DeleteKey(kOldBackupKey);
}

void PushBackup(const GameUserData& local, Game::TimePoint now) {
  auto backups = HostBridge::LocalBackups();
  backups.push_back({local, GameManager::ConvertToUnixOfTime(now)});
  while (backups.size() > static_cast<std::size_t>(HostBridge::kMaxBackups)) backups.erase(backups.begin());
  SaveBackups(backups);
  Debug::Log("云存档: 本机进度已备份, 可在设置中恢复");
}

} // namespace

GameUserData HostBridge::CollectUserData() {
  GameUserData record;
  for (const auto& m : GameUserData::Members()) {
    if (m.isInt)
      record.*m.field = std::to_string(PlayerStore::GetIntData(m.key, 0));
    else
      record.*m.field = PlayerStore::GetStringData(m.key).value_or(std::string());
  }
  return record;
}

bool HostBridge::cloudSynced() { return PlayerStore::HasKey(kCloudBaseKey); }

void HostBridge::UploadSaveData() {
  uploadWanted_ = true;
  SendPendingUpload();
}

void HostBridge::SendPendingUpload() {
  host::HostPlatform* h = platform();
  if (!h || !uploadWanted_ || uploadInFlight_ || getInFlight_) return;
  const Base base = ReadBase();
  // Before the first answer of the cloud nothing goes up: the getUserData retry brings it.
  if (!base.known || base.unsure) return;
  const GameUserData record = CollectUserData();
  uploadWanted_ = false;
  if (base.record && record == *base.record) return;
  if (record.ToJson() == refusedRecord_) return; // too large for the service, and unchanged since
  PlayerStore::SaveStringData(kCloudInFlightKey,
                              nlohmann::ordered_json{{"baseVersion", VersionJson(base.version)},
                                                     {"record", nlohmann::ordered_json::parse(record.ToJson())}}
                                  .dump());
  uploadInFlight_ = true;
  host::Callbacks cb;
  cb.success = [this, record, built = base.version](const std::string& text) {
    uploadInFlight_ = false;
    OnUploadAnswer(record, built, text);
  };
  cb.fail = [this, record](const std::string& message) {
    uploadInFlight_ = false;
    OnUploadFailed(record, message);
  };
  h->CallFunction(std::string(protocol::kSetUserData), protocol::SetUserDataBody(record.ToJson(), true, base.version),
                  std::move(cb));
}

void HostBridge::OnUploadAnswer(const GameUserData& sent, std::optional<std::int64_t> builtOn,
                                const std::string& text) {
  std::string why;
  const auto answer = protocol::ReadSetUserDataAnswer(text, why);
  // A refusal must name a later version than the one the write built on, or the same write would go again.
  if (answer && !answer->stored && builtOn && answer->version <= *builtOn) why = "a refusal names no later version";
  if (!answer || !why.empty()) {
    Debug::LogError("云存档: setUserData 的回答无效 ({0}), 稍后再试", why);
    uploadWanted_ = true;
    ArmCloudRetry();
    return;
  }
  retrySeconds_ = 0;
  if (answer->stored) {
    SaveBase(answer->version, sent);
    SendPendingUpload();
    return;
  }
  Debug::Log("云存档: 云端已有其他设备的进度 (版本 {0}), 合并后再上传", answer->version);
  OnCloudRecord(answer->current);
}

void HostBridge::OnUploadFailed(const GameUserData& sent, const std::string& message) {
  if (message.rfind("HTTP 413", 0) == 0) {
    // Too large for the service: kept here, sent again only once it has changed.
    Debug::LogWarning("云存档: 记录太大, 云端不收 ({0}), 进度保存在本机", message);
    refusedRecord_ = sent.ToJson();
    if (!tooLargeTold_) {
      tooLargeTold_ = true;
      game().ShowTips(kTooLargeTip);
    }
    return;
  }
  Debug::LogWarning("云存档上传失败: {0}", message);
  uploadWanted_ = true;
  ArmCloudRetry();
}

void HostBridge::ArmCloudRetry() {
  retrySeconds_ = retrySeconds_ <= 0 ? kFirstRetrySeconds : std::min(retrySeconds_ * 2, kLongestRetrySeconds);
  if (retryArmed_) return;
  retryArmed_ = true;
  After(retrySeconds_, [this] {
    retryArmed_ = false;
    RetrySync();
  });
}

void HostBridge::RetrySync() {
  if (cloudSynced())
    SendPendingUpload();
  else
    CallGetUserData();
}

void HostBridge::OnHostShow() { RetrySync(); }

void HostBridge::CallGetUserData() {
  host::HostPlatform* h = platform();
  if (!h || getInFlight_) return;
  getInFlight_ = true;
  host::Callbacks cb;
  cb.success = [this](const std::string& result) { OnUserDataAnswer(result); };
  cb.fail = [this](const std::string& message) {
    getInFlight_ = false;
    Debug::LogWarning("云存档读取失败, 稍后再试, 先用本机进度: {0}", message);
    ArmCloudRetry();
  };
  h->CallFunction(std::string(protocol::kGetUserData), C{"haha"}.ToJson(), std::move(cb));
}

void HostBridge::OnUserDataAnswer(const std::string& result) {
  getInFlight_ = false;
  std::string why;
  const auto cloud = protocol::ReadCloudRecord(result, why);
  if (!cloud) {
    Debug::LogError("云存档: getUserData 的回答无效 ({0}), 本机进度不变, 稍后再试", why);
    ArmCloudRetry();
    return;
  }
  retrySeconds_ = 0;
  OnCloudRecord(*cloud);
  // The account is known now: a sign-in another device claimed shows here before the player tries.
  if (HostService* service = game().services.host) signin::AdoptCloudState(*service);
}

void HostBridge::OnCloudRecord(const protocol::CloudRecord& answer) {
  // The switches read on with default 1: never stored, they hold no value to merge (the upload sends "0").
  GameUserData local = CollectUserData();
  if (!PlayerStore::HasKey(StoreKeys::AudioOpen)) local.AudioOpen.clear();
  if (!PlayerStore::HasKey(StoreKeys::BGMOpen)) local.BGMOpen.clear();
  const std::optional<GameUserData> cloud = answer.record ? RecordOf(*answer.record) : std::nullopt;
  Base base = ReadBase();
  if (const auto inFlight = ReadInFlight(); cloud && inFlight && *inFlight == *cloud) {
    Debug::Log("云存档: 上次上传的进度已在云端 (版本 {0})", answer.version);
    base = {true, false, answer.version, cloud};
  } else if (cloud && inFlight && base.record && !base.unsure &&
             cloudmerge::HoldsWishesAdded(*base.record, *inFlight, *cloud)) {
    // The write landed and another device has built on it since: it is what both hold in common.
    Debug::Log("云存档: 上次上传的进度已在云端, 其后另一台设备又有进度");
    base.record = *inFlight;
  }
  if (!base.known) base = OldBase(cloud, answer.version);

  if (!cloud) {
    {
      PlayerPrefsScope scope;
      if (!base.known) {
        PlayerStore::SaveIntData(StoreKeys::AudioOpen, 1);
        PlayerStore::SaveIntData(StoreKeys::BGMOpen, 1);
      }
      SaveBase(std::nullopt, std::nullopt);
    }
    Debug::Log("云存档: 云端没有记录, 上传本机进度");
    gm().GameInit();
    game().audio.InitBgmVolumeSet();
    SetUserCloudStorage();
    UploadSaveData();
    return;
  }

  if (Same(*cloud, local)) { // both hold the same already
    SaveBase(answer.version, Filled(*cloud, local));
    SendPendingUpload();
    return;
  }
  const bool unmoved = base.known && !base.unsure && base.record && base.version == answer.version;
  if (unmoved) {
    SaveBase(answer.version, Filled(*cloud, *base.record));
    if (!Same(local, *base.record)) uploadWanted_ = true;
    SendPendingUpload();
    return;
  }

  // The cloud moved past the base, or this device meets the cloud's record for the first time.
  const auto table = cloudmerge::LevelTableOf(game().progression.levelConfigs);
  GameUserData over; // what both sides held in common
  GameUserData merged;
  if (!base.known && !HoldsProgress(local)) {
    over = local;
    merged = Filled(*cloud, local); // a fresh device takes the cloud's record whole
  } else {
    if (base.unsure || (base.version && (!base.record || *base.version > answer.version)))
      over = cloudmerge::Meet(local, Filled(*cloud, local), table); // common history unknown
    else if (!base.known || !base.version)
      over = cloudmerge::FreshRecord();
    else
      over = *base.record;
    merged = cloudmerge::Merge(over, local, *cloud, table);
  }
  const bool replaced = merged != local;
  const bool brought = Filled(*cloud, over) != over && HoldsProgress(*cloud);
  {
    PlayerPrefsScope scope;
    if (replaced) {
      if (HoldsProgress(local)) PushBackup(local, game().Now());
      StoreUserData(merged);
    }
    SaveBase(answer.version, Filled(*cloud, merged));
  }
  if (replaced) {
    gm().GameInit();
    game().audio.InitBgmVolumeSet();
  }
  SetUserCloudStorage();
  if (replaced && brought) TellSynced(fmt::format(kSyncedTip, merged.Level));
  if (!Same(merged, *cloud)) uploadWanted_ = true;
  SendPendingUpload();
}

void HostBridge::TellSynced(const std::string& text) {
  // The start's ready notice comes first; the news of the sync follows when the player has closed it.
  BasePanel* ready = game().ui.FindPanel(UIPanelType::ReadyPanel);
  if (!ready || !ready->entered()) {
    game().ShowTips(text);
    return;
  }
  ready->closeCallback = [this, text, before = std::move(ready->closeCallback)] {
    if (before) before();
    game().ShowTips(text);
  };
}

void HostBridge::StoreUserData(const GameUserData& record) {
  const std::optional<std::string> rowBefore = PlayerStore::GetStringData(StoreKeys::RandomTitles);
  for (const auto& m : GameUserData::Members()) {
    const std::string& text = record.*m.field;
    if (!m.isInt) {
      PlayerStore::SaveStringData(m.key, text);
      continue;
    }
    int n = 0;
    // An empty int member holds no value and keeps the stored one.
    if (GameUserData::ParseDecimal(text, n)) PlayerStore::SaveIntData(m.key, n);
  }
  // The row's wish travels inside the record's wish count: a row that arrives fully lit was paid on the
  // device that lit it, and must not pay again here. The row this device holds keeps its own mark.
  if (rowBefore && *rowBefore == record.RandomTitles) return;
  const auto row = Util::TryParseStringStringDictionary(record.RandomTitles);
  bool lit = row.Ok() && !row.value.empty();
  for (const auto& entry : row.value) lit = lit && entry.second == "1";
  PlayerStore::SaveIntData(StoreKeys::RandomTitlesWished, lit ? 1 : 0);
}

void HostBridge::SetUserCloudStorage() {
  host::HostPlatform* h = platform();
  if (!h) return;
  int score = PlayerStore::GetIntData(StoreKeys::RedBagWish, 0);
  if (auto items = PlayerStore::GetStringListData(StoreKeys::BlessingContents); items && !items->empty())
    score += static_cast<int>(items->size());
  h->SetUserCloudStorage({{std::string(protocol::kScoreKey), std::to_string(score)}}, {});
}

std::vector<LocalBackup> HostBridge::LocalBackups() {
  std::vector<LocalBackup> out;
  const auto text = PlayerStore::GetStringData(kCloudBackupsKey);
  if (!text) {
    // One backup of an earlier version of the store, of unknown time.
    if (const auto old = PlayerStore::GetStringData(kOldBackupKey))
      if (auto r = RecordOf(json::parse(*old, nullptr, false))) out.push_back({*r, 0});
    return out;
  }
  const json list = json::parse(*text, nullptr, false);
  if (!list.is_array()) {
    Debug::LogError("云存档: 存储的本机进度备份有误");
    return out;
  }
  for (const auto& e : list) {
    std::optional<GameUserData> r;
    if (e.is_object() && e.contains("record") && e.contains("time") && e["time"].is_number_integer())
      r = RecordOf(e["record"]);
    if (r)
      out.push_back({*r, e["time"].get<std::int64_t>()});
    else
      Debug::LogError("云存档: 跳过一份有误的本机进度备份");
  }
  return out;
}


bool HostBridge::RestoreLocalBackup() {
  auto backups = LocalBackups();
  if (backups.empty()) return false;
  const LocalBackup chosen = backups.back();
  backups.pop_back();
  // The backup's choices and title row come back, and whatever progress it holds beyond today's; nothing
  // of today's progress goes, so the sync that follows takes nothing from the cloud either.
  const GameUserData current = CollectUserData();
  const auto table = cloudmerge::LevelTableOf(game().progression.levelConfigs);
  const GameUserData restored = cloudmerge::Merge(cloudmerge::Meet(current, chosen.record, table), chosen.record,
                                                  current, table, cloudmerge::RowWinner::Local);
  {
    PlayerPrefsScope scope;
    if (HoldsProgress(current) && current != restored)
      backups.push_back({current, GameManager::ConvertToUnixOfTime(game().Now())});
    SaveBackups(backups);
    StoreUserData(restored);
  }
  Debug::Log("本机进度已恢复");
  gm().GameInit();
  game().audio.InitBgmVolumeSet();
  UploadSaveData();
  SetUserCloudStorage();
  return true;
}
