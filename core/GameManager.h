#pragma once
// The running game: progression counters, the fixed keys of the player's stored state, the level table, the
// row of random titles, the audio switches and the scene's shared services. Screens reach it through
// GameManager::instance().
//
// The store operations read and write the player's state in engine::PlayerPrefs, one key per value, with
// the list and pair texts of config/Util.h. Those texts are copied verbatim to and from the cloud, so their
// form is fixed. An operation that writes several keys writes them in one store transaction.
//
// Layers above the core hand it their services at boot (core/GameServices.h: ads, login, the host bridge,
// screens, clock); a service that nobody has handed over does nothing, or its documented default.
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

class GameManager : public engine::Singleton<GameManager> {
public:
  using StringDic = OrderedDict<std::string, std::string>;
  using IntDic = OrderedDict<int, int>;
  using LevelRow = std::shared_ptr<const LevelConfig>;

  // ---- designer-set references and services ----
  std::shared_ptr<GameData> gameData;
  engine::SoundManager* soundManager = nullptr;
  engine::FeedbackPlayer* soundFeedbacks = nullptr;
  AdEffect* adEffect = nullptr; // the scene's ad offer scheduler (designer-set, or it announces itself)
  engine::AudioSource* bgmAudio = nullptr;
  std::vector<std::shared_ptr<engine::AudioClip>> bgms; // 0 main theme, 1 red-bag rain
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

  // ---- the wall clock and its conversions, and the screen areas of the wish pictures (GameManagerTime.cpp) ----
  using TimePoint = std::chrono::system_clock::time_point;
  // The wall clock of the wish screens (first-wish day, shared-joy wait): the clock handed over, else the
  // system clock.
  static TimePoint Now();
  // Whole seconds since 1970-01-01 00:00 UTC, the fraction cut off (towards zero).
  static int64_t ConvertToUnixOfTime(TimePoint date);
  // The moment that many decimal seconds after 1970-01-01 00:00 UTC; a text that is no decimal 64-bit
  // integer answers the epoch with one error line.
  static TimePoint StampToDateTime(std::string_view timeStamp);
  using TextureFormat = ::TextureFormat;
  static const char* TextureFormatName(TextureFormat format);
  // The screen-pixel rectangle (origin top left) of an object's rectangle as drawn now.
  static engine::Rect ScreenRectOf(const engine::GameObject* object);

  // ---- the host bridge's calls (online/HostBridge.h), through the service handed over ----
  // Captures a rectangle of the last frame as a PNG file, then calls callback with the file's path. Run it
  // with StartCoroutine.
  engine::Task CaptureByUI(engine::Rect UIRect, std::string mFileName, std::function<void(const std::string&)> callback,
                           TextureFormat format = TextureFormat::RGBA32);
  void SaveImgToAlbum(const std::string& filePath);
  void InitWXSDK();
  void OnShareClick();
  // Shows a rewarded video of the host: `reward` runs once when it was watched to the end.
  void ShowHostRewardedVideo(std::function<void()> reward);
  // The province ranking: the stored area to "setRankData"; the rows of "getRank" to the callback.
  void CallSetAreaRank(std::function<void()> done = {});
  void CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback);
  void SetUserCloudStorage();
  using LocalBackup = ::LocalBackup;
  // The local records the cloud save replaced, oldest first; restoring brings the newest back.
  static std::vector<LocalBackup> LocalBackups();
  static bool HasLocalBackup();
  bool RestoreLocalBackup();

private:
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
  long long pointsAdded_ = 0;
  bool storeFailureTold_ = false;
};
