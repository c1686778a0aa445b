#pragma once
// The game's side of the mini-game host: the cloud save (HostBridgeCloud.cpp), the host's start-up, the
// player's nickname and avatar, sharing, the host's rewarded video and the province ranking's cloud calls
// (HostBridgeStart.cpp), the capture of a screen area and the album (HostBridgeCapture.cpp).
//
// One bridge per game manager, on the manager's own object, so that it lives and goes with the run; the
// core reaches it through the run's host service (HostBridgeService, which holds the run's host), the layers
// above through Of().
#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/GameUserData.h"
#include "engine/Component.h"
#include "ui/Inputs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ShareConfig;
namespace protocol {
struct CloudRecord;
}
namespace host {
class HostPlatform;
class UserInfoButton;
class RewardedVideoAd;
} // namespace host

// The host of the run's game (through its host bridge service); none in the device flavour or outside a run.
host::HostPlatform* HostOf(const Game* game);

class HostBridge final : public engine::Component {
public:
  const char* TypeName() const override { return "HostBridge"; }
  // The bridge of the manager, made on first use.
  static HostBridge& Of(GameManager& gm);

  std::shared_ptr<host::UserInfoButton> infoButton; // the host's user-info area, until its first tap
  std::shared_ptr<host::RewardedVideoAd> ad;        // the host's rewarded video last made

  // ---- start-up, user info, sharing, the host's video, the province ranking ----
  // The host's start: the SDK (with the ready handler below), the default share message chosen once.
  void InitWXSDK();
  // The ready handler: the system info lines, the user-info area over the lower half, the cloud start, the
  // upload on every hide, a retry on show, one restore per start and the stored area to the ranking.
  void OnHostReady();
  // The player allowed the user info: nickname, avatar download, the area goes.
  void OnUserInfo(const std::string& nickName, const std::string& avatarUrl);
  std::shared_ptr<const ShareConfig> GetRandomShareCfg() const;
  void OnShareClick();
  // Makes the host's video for the unit with the game's error handler (log line, a share offered) and close
  // handler (adClosed with whether it was watched to the end). Answers whether the video could be made.
  bool LoadAd(const std::string& adUnitId, std::function<void(bool)> adClosed,
              std::shared_ptr<host::RewardedVideoAd>& outAd);
  void AdReportShareBehavior(const std::shared_ptr<host::RewardedVideoAd>& video, int shareValue);
  // Shows a rewarded video of the host: `reward` runs once when it was watched to the end.
  void ShowHostRewardedVideo(std::function<void()> reward);
  // The province ranking: the stored area to "setRankData"; the rows of "getRank" to the callback (not
  // called when the call fails; none when the answer has no "data"). `done` runs once the call has answered
  // (either way).
  void CallSetAreaRank(std::function<void()> done = {});
  void CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback);

  // ---- capture and album ----
  using TextureFormat = ::TextureFormat;
  // Captures a rectangle of the last frame (screen pixels, origin top left, size truncated to whole pixels)
  // as a PNG file at mFileName once the frame is drawn (the host's user data directory in the host flavour),
  // then calls callback with the file's path. A capture or write that fails is logged and the callback does
  // not run. Run it with StartCoroutine.
  engine::Task CaptureByUI(engine::Rect UIRect, std::string mFileName, std::function<void(const std::string&)> callback,
                           TextureFormat format = TextureFormat::RGBA32);
  engine::Task CaptureByUITest(engine::Rect UIRect, std::string mFileName,
                               std::function<void(const std::string&)> callback);
  // The host's album in the host flavour; else copies the picture into the user's pictures folder under a
  // new name, logs where it went and tells the player in a tip.
  void SaveImgToAlbum(const std::string& filePath);

  // ---- cloud save ----
  static constexpr const char* kCloudBaseKey = StoreKeys::CloudBase;
  static constexpr const char* kCloudInFlightKey = StoreKeys::CloudInFlight;
  static constexpr const char* kCloudBackupsKey = StoreKeys::CloudBackups;
  static constexpr int kMaxBackups = 5;
  static constexpr const char* kSyncedTip = "已同步另一台设备的进度（等级 {0}）";
  static constexpr const char* kTooLargeTip = "福气太多，云端暂时存不下，进度已安心保存在本机";
  static GameUserData CollectUserData();
  // The host's hide: the local record goes up, on the base's version, once the cloud has answered once.
  void UploadSaveData();
  void CallGetUserData();
  // The answer of "getUserData": restore, merge or upload.
  void OnUserDataAnswer(const std::string& result);
  // The friends' ranking value ("score") to the host's cloud.
  void SetUserCloudStorage();
  // Whether this device has exchanged a record with the cloud (it keeps a base).
  static bool cloudSynced();
  // Oldest first, at most kMaxBackups.
  static std::vector<LocalBackup> LocalBackups();
  // Brings the newest backup back over today's progress (its choices and title row, and any progress it
  // holds beyond today's), keeps today's record as a backup, and syncs.
  bool RestoreLocalBackup();
  // The host's show: a sync that failed is tried again at once.
  void OnHostShow();
  bool uploadInFlight() const { return uploadInFlight_; }
  bool uploadPending() const { return uploadWanted_; }

private:
  GameManager& gm() const { return *gm_; }
  Game& game() const { return gm_->game(); }
  host::HostPlatform* platform() const { return HostOf(&game()); }
  void SendPendingUpload();
  void OnUploadAnswer(const GameUserData& sent, std::optional<std::int64_t> builtOn, const std::string& text);
  void OnUploadFailed(const GameUserData& sent, const std::string& message);
  void OnCloudRecord(const protocol::CloudRecord& answer);
  void ArmCloudRetry();
  // Tells the player what a sync brought, after the start's ready notice when it is open.
  void TellSynced(const std::string& text);
  void RetrySync();
  void StoreUserData(const GameUserData& record);

  // The sync: at most one call in flight; an upload asked for meanwhile goes after it, with the record of then.
  bool uploadWanted_ = false;
  bool uploadInFlight_ = false;
  bool getInFlight_ = false;
  bool tooLargeTold_ = false;
  std::string refusedRecord_; // the record the service refused for its size
  bool retryArmed_ = false;
  float retrySeconds_ = 0;
  bool hostStarted_ = false;
  GameManager* gm_ = nullptr;
};

// The host service handed to the core (every run, both flavours): each call goes to the bridge of the run's
// manager; the bridge's calls find no host in the device flavour and do what that flavour does.
// The input fields' keyboard in the host flavour: the host's, its events handed to the fields. The run's
// host bridge service hands it to the fields for the run.
class HostKeyboardBridge final : public HostKeyboard {
public:
  explicit HostKeyboardBridge(host::HostPlatform* platform) : platform_(platform) {}
  void ShowKeyboard(const std::string& defaultValue, int maxLength, bool multiple,
                    const std::string& confirmType) override;
  void HideKeyboard() override;

private:
  host::HostPlatform* platform_;
  bool wired_ = false;
};

class HostBridgeService final : public HostService {
public:
  // The run's host (none: the device flavour, whose capture and album the bridge still serves). A new run
  // starts with none of the last run's handlers on the host, and the host's keyboard for the fields.
  explicit HostBridgeService(Game& game, std::shared_ptr<host::HostPlatform> platform = nullptr);
  ~HostBridgeService() override;
  HostBridgeService(const HostBridgeService&) = delete;
  HostBridgeService& operator=(const HostBridgeService&) = delete;
  host::HostPlatform* platform() const { return platform_.get(); }

  void SetUserCloudStorage() override;
  void InitWXSDK() override;
  void OnShareClick() override;
  void ShowHostRewardedVideo(std::function<void()> reward) override;
  void CallSetAreaRank(std::function<void()> done) override;
  void CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback) override;
  engine::Task CaptureByUI(engine::Rect UIRect, std::string mFileName, Text callback, TextureFormat format) override;
  void SaveImgToAlbum(const std::string& filePath) override;
  std::vector<LocalBackup> LocalBackups() override;
  bool RestoreLocalBackup() override;
  bool CallFunction(const std::string& name, const std::string& body, Text success, Text fail) override;

private:
  // The bridge of the run's manager; none while the run has no manager.
  HostBridge* Bridge() const;
  Game& game_;
  std::shared_ptr<host::HostPlatform> platform_;
  HostKeyboardBridge keyboard_{platform_.get()};
};
