#pragma once
// The running game: progression counters, the fixed keys of the player's stored state, the level table, the
// row of random titles, the audio switches and the scene's shared services. Screens reach it through
// GameManager::instance().
//
// The store operations read and write the player's state in engine::PlayerPrefs, one key per value, with
// the list and pair texts of config/Util.h. Those texts are copied verbatim to and from the cloud, so their
// form is fixed. An operation that writes several keys writes them in one store transaction.
//
// Layers above the core hand it their services at boot (core/GameServices.h: ads, login, host, screens,
// clock); a service that nobody has handed over does nothing, or its documented default.
#include "config/Config.h"
#include "config/GameData.h"
#include "config/OrderedDict.h"
#include "core/GameServices.h"
#include "core/GameUserData.h"
#include "core/StoreKeys.h"
#include "engine/Resources.h"
#include "engine/Singleton.h"
#include "ui/UIPanelType.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {
class AudioSource;
class SoundManager;
class FeedbackPlayer;
} // namespace engine
class AdEffect;
class BasePanel;
struct RankData;
struct ShareConfig;
namespace protocol {
struct CloudRecord;
}
namespace host {
class UserInfoButton;
class RewardedVideoAd;
} // namespace host

class GameManager : public engine::Singleton<GameManager> {
public:
  using StringDic = OrderedDict<std::string, std::string>;
  using IntDic = OrderedDict<int, int>;
  using LevelRow = std::shared_ptr<const LevelConfig>;

  // ---- designer-set references and services ----
  std::shared_ptr<GameData> gameData;
  engine::SoundManager* soundManager = nullptr;
  std::shared_ptr<host::UserInfoButton> infoButton; // the host's user-info area, until its first tap
  std::shared_ptr<host::RewardedVideoAd> ad;        // the host's rewarded video last made
  // The reward of the rewarded video about to be shown; the ad provider runs it once and clears it.
  std::function<void()> csjCallback;
  engine::FeedbackPlayer* soundFeedbacks = nullptr;
  AdEffect* adEffect = nullptr; // the scene's ad offer scheduler (designer-set, or it announces itself)
  engine::AudioSource* bgmAudio = nullptr;
  std::vector<std::shared_ptr<engine::AudioClip>> bgms; // 0 main theme, 1 red-bag rain
  // Run by the wish screen when it opens; armed by the main screen when every random title is lit.
  std::function<void()> wishCallback;
  std::shared_ptr<engine::Sprite> headSprite; // the player's avatar from the host
  std::string userName;                       // the player's nickname from the host, empty until given

  // ---- progression ----
  int CurClickCnt = 0;
  int CurLevel = 1;
  int CurClickReward = 1;
  int CurNeedExp = 0;
  int getTitleId = 0;
  StringDic randomTitles; // title name -> "0" not lit, "1" lit, in draw order
  int CurRedBagCnt = 0;
  std::vector<LevelRow> levelConfigs;

  // ---- storage keys (core/StoreKeys.h) ----
  const std::string keyBlessingCnt = StoreKeys::BlessingCnt;
  const std::string keyLevel = StoreKeys::Level;
  const std::string keyBlessingContents = StoreKeys::BlessingContents;
  const std::string keyWishIconInd = StoreKeys::WishIconInd;
  const std::string keyRandomTitles = StoreKeys::RandomTitles;
  const std::string keyUnlcokCats = StoreKeys::UnlcokCats;
  const std::string keyUsingCatId = StoreKeys::UsingCatId;
  const std::string keyTrusureBagExp = StoreKeys::TrusureBagExp;
  const std::string keyTrusureBagLevel = StoreKeys::TrusureBagLevel;
  const std::string keyHadTitle = StoreKeys::HadTitle;
  const std::string keyClickReward = StoreKeys::ClickReward;
  const std::string keyRedBag = StoreKeys::RedBag;
  const std::string keyRedBagWish = StoreKeys::RedBagWish;
  const std::string keyRedBagWishNew = StoreKeys::RedBagWishNew;
  const std::string keyShareCDStartTime = StoreKeys::ShareCDStartTime;
  const std::string keyFirstWishDay = StoreKeys::FirstWishDay;
  const std::string keyAudioOpen = StoreKeys::AudioOpen;
  const std::string keyBGMOpen = StoreKeys::BGMOpen;
  const std::string keyUserArea = StoreKeys::UserArea;
  const std::string keyRandomTitlesWished = StoreKeys::RandomTitlesWished;

  // ---- services of the layers above (core/GameServices.h) ----
  // Hands over the services; answers the ones handed over before. UseServices({}) hands over none.
  static GameServices UseServices(GameServices services);
  static const GameServices& services();
  // Hands over one service and keeps the others: UseService(&GameServices::login, &login).
  template <class S>
  static void UseService(S* GameServices::*slot, std::type_identity_t<S>* service) {
    GameServices s = services();
    s.*slot = service;
    UseServices(s);
  }

  // Why the last start was refused (the designer's tables break the game's rules); empty after a good start.
  // The program ends with a failure status when it is set.
  static inline std::string startError;

  // ---- lifecycle ----
  const char* TypeName() const override { return "GameManager"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;

  // ---- start-up and progression ----
  void GameInit();
  void startGame();
  void showGameMain();
  void InitData();
  // The row of levelConfigs whose range holds the level; the last row when none does; none when empty.
  LevelRow GetTheLevelConfig(int level) const;
  bool AddBlessingCnt(int addVal);
  // Every point AddBlessingCnt added in this run, so a screen can tell what a lump paid whatever levels it
  // crossed (a lump pays at the need of the level it started from).
  long long PointsAdded() const { return pointsAdded_; }
  void ChangeRedBagWish(int changeVal);
  // The wish of a fully lit row, paid once per row: the wish and the record of its payment are one store
  // transaction. Answers true when it paid now, false when this row had paid already or the store could not
  // take the payment.
  bool PayLitRowWish();
  void OnReset();
  void ShowTips(const std::string& content);
  bool IsWebGL() const;

  // ---- audio ----
  void InitBgmVolumeSet();
  void UpdateAudio(bool audioOpen);
  void UpdateBGM(bool bgmOpen);
  void PlaySound(const std::shared_ptr<engine::AudioClip>& clip);
  void ChangeBgm(const std::shared_ptr<engine::AudioClip>& clip);

  // ---- player state store ----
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

  // ---- title awards ----
  void GetTitle();
  int GetNeedFixCnt(int id) const;
  int GetRandomTitleLighted() const;
  void SetRandomTitle();

  // ---- checked reads of stored values that outside writers (the cloud restore) may have broken ----
  // The id when the designer data holds that cat, else cat 1 with one error line.
  int ValidCatId(int id) const;
  // "UsingCatId" through ValidCatId.
  int GetUsingCatId() const;
  // "UnlcokCats" without the ids that name no cat (one error line with the stored text); none when nothing
  // is stored or the text is broken.
  std::optional<std::vector<int>> GetUnlockedCats() const;
  // The row must fit the main screen's title slots: a longer row is replaced by a fresh one (one error line
  // with the stored text). Answers whether the row was kept.
  bool FitRandomTitles(std::size_t slots);
  // A stored counter read at start: below its floor it is reported, and the floor is stored and answered.
  static int CheckedCounter(std::string_view key, int value, int floor);

  // A write of the player's state did not reach the store (a full disk): the counters in memory are read
  // back from the store, so that the screen shows what is saved, and the player is told once per run.
  void OnStoreFailed(bool diskFull);
  static constexpr const char* kDiskFullTip = "存储空间不足，进度暂时无法保存";
  static constexpr const char* kStoreFailedTip = "进度保存失败，请稍后再试";

  // ---- host integration: clock, time conversions, picture capture and album (GameManagerHost.cpp) ----
  using TimePoint = std::chrono::system_clock::time_point;
  // The wall clock of the wish screens (first-wish day, shared-joy wait): the clock handed over, else the
  // system clock.
  static TimePoint Now();
  // Whole seconds since 1970-01-01 00:00 UTC, the fraction cut off (towards zero).
  static int64_t ConvertToUnixOfTime(TimePoint date);
  // The moment that many decimal seconds after 1970-01-01 00:00 UTC; a text that is no decimal 64-bit
  // integer answers the epoch with one error line.
  static TimePoint StampToDateTime(std::string_view timeStamp);
  enum class TextureFormat { RGBA32, RGB24 };
  static const char* TextureFormatName(TextureFormat format);
  // Captures a rectangle of the last frame (screen pixels, origin top left, size truncated to whole pixels)
  // as a PNG file at mFileName once the frame is drawn, then calls callback with the file's path. A capture
  // or write that fails is logged and the callback does not run. Run it with StartCoroutine.
  engine::Task CaptureByUI(engine::Rect UIRect, std::string mFileName, std::function<void(const std::string&)> callback,
                           TextureFormat format = TextureFormat::RGBA32);
  engine::Task CaptureByUITest(engine::Rect UIRect, std::string mFileName,
                               std::function<void(const std::string&)> callback);
  // Device flavour: copies the picture into the user's pictures folder under a new name, logs where it went
  // and tells the player in a tip.
  void SaveImgToAlbum(const std::string& filePath);
  // The device flavour's album: the XDG pictures directory, else the home folder.
  static std::string PicturesDirectory();
  // The screen-pixel rectangle (origin top left) of an object's rectangle as drawn now.
  static engine::Rect ScreenRectOf(const engine::GameObject* object);

  // ---- host flavour: start-up, user info, sharing, the host's video (GameManagerHostStart.cpp) ----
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
  // Shows a rewarded video of the host: the pending reward csjCallback runs once when it was watched to
  // the end.
  void ShowHostRewardedVideo();
  // The province ranking: the stored area to "setRankData"; the rows of "getRank" to the callback (not
  // called when the call fails; none when the answer has no "data").
  // `done` runs once the call has answered (either way).
  void CallSetAreaRank(std::function<void()> done = {});
  void CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback);

  // ---- cloud save (GameManagerCloud.cpp) ----
  // The store keys of the sync's own bookkeeping (core/StoreKeys.h): the base, the record in flight and the
  // backups of local records that a merge or restore replaced.
  static constexpr const char* kCloudBaseKey = StoreKeys::CloudBase;
  static constexpr const char* kCloudInFlightKey = StoreKeys::CloudInFlight;
  static constexpr const char* kCloudBackupsKey = StoreKeys::CloudBackups;
  static constexpr int kMaxBackups = 5;
  static constexpr const char* kSyncedTip = "已同步另一台设备的进度（等级 {0}）";
  static constexpr const char* kTooLargeTip = "福气太多，云端暂时存不下，进度已安心保存在本机";
  GameUserData CollectUserData() const;
  // The host's hide: the local record goes up, on the base's version, once the cloud has answered once.
  void UploadSaveData();
  void CallGetUserData();
  // The answer of "getUserData": restore, merge or upload.
  void OnUserDataAnswer(const std::string& result);
  void SetUserCloudStorage();
  // Whether this device has exchanged a record with the cloud (it keeps a base).
  static bool cloudSynced();
  // A local record a merge or restore replaced, with the Unix time it was kept (0: unknown).
  struct LocalBackup {
    GameUserData record;
    std::int64_t time = 0;
  };
  // Oldest first, at most kMaxBackups.
  static std::vector<LocalBackup> LocalBackups();
  static bool HasLocalBackup();
  // Brings the newest backup back over today's progress (its choices and title row, and any progress it
  // holds beyond today's), keeps today's record as a backup, and syncs.
  bool RestoreLocalBackup();
  // The host's show: a sync that failed is tried again at once.
  void OnHostShow();
  bool uploadInFlight() const { return uploadInFlight_; }
  bool uploadPending() const { return uploadWanted_; }

private:
  void SendPendingUpload();
  void OnUploadAnswer(const GameUserData& sent, std::optional<std::int64_t> builtOn, const std::string& text);
  void OnUploadFailed(const GameUserData& sent, const std::string& message);
  void OnCloudRecord(const protocol::CloudRecord& answer);
  void ArmCloudRetry();
  // Tells the player what a sync brought, after the start's ready notice when it is open.
  void TellSynced(const std::string& text);
  void RetrySync();
  void StoreUserData(const GameUserData& record);
  // Refuses the start when the designer's tables break the game's rules.
  bool CheckTables();
  // Reads the stored row; a broken one (not a pair text, or naming no title) is logged and answers empty.
  void LoadRandomTitles();
  void DrawRandomTitles();
  BasePanel* Push(UIPanelType type);
  engine::SoundManager* Sounds() const;

  std::string gameDataPath_{GameData::DefaultPath};
  engine::Component* adEffectRef_ = nullptr; // the designer's "adEffect", resolved at creation
  std::optional<bool> tablesGood_;
  // The sync: at most one call in flight; an upload asked for meanwhile goes after it, with the record of then.
  bool uploadWanted_ = false;
  bool uploadInFlight_ = false;
  bool getInFlight_ = false;
  bool tooLargeTold_ = false;
  std::string refusedRecord_; // the record the service refused for its size
  bool retryArmed_ = false;
  float retrySeconds_ = 0;
  bool hostStarted_ = false;
  long long pointsAdded_ = 0;
  bool storeFailureTold_ = false;
};
