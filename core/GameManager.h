#pragma once
// The scene's game component: it binds the designer-set references (the designer data, the sound manager,
// the music, the ad scheduler), starts the game when the scene wakes, and holds the run's parts: the
// progression (core/Progression.h), the player's state in the store (core/PlayerStore.h), the audio
// settings (core/AudioSettings.h) and the offer rules (core/OfferRules.h).
//
// Layers above the core hand it their services at boot (core/GameServices.h: ads, login, the host bridge,
// screens, clock); a service that nobody has handed over does nothing, or its documented default.
#include "config/GameData.h"
#include "core/AudioSettings.h"
#include "core/GameServices.h"
#include "core/GameUserData.h"
#include "core/OfferRules.h"
#include "core/PlayerStore.h"
#include "core/Progression.h"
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

class AdEffect;
class BasePanel;

class GameManager : public engine::Singleton<GameManager> {
public:
  // ---- designer-set references and services ----
  std::shared_ptr<GameData> gameData;
  // The reward of the rewarded video about to be shown; the ad provider runs it once and clears it.
  std::function<void()> csjCallback;
  AdEffect* adEffect = nullptr; // the scene's ad offer scheduler (designer-set, or it announces itself)
  // Run by the wish screen when it opens; armed by the main screen when every random title is lit.
  std::function<void()> wishCallback;
  std::shared_ptr<engine::Sprite> headSprite; // the player's avatar from the host
  std::string userName;                       // the player's nickname from the host, empty until given

  // ---- the run's parts ----
  Progression progression{services()};
  PlayerStore store{progression, services(), gameData};
  AudioSettings audio;
  OfferRules offers;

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

  // ---- start-up ----
  void GameInit();
  void startGame();
  void showGameMain();
  // The designer's buttons call these on the scene's component.
  void OnReset() { progression.OnReset(); }
  void GetTitle() { progression.GetTitle(); }
  void InitBgmVolumeSet() { audio.InitBgmVolumeSet(); }
  void ShowTips(const std::string& content);
  bool IsWebGL() const;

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
  // Shows a rewarded video of the host: the pending reward csjCallback runs once when it was watched to
  // the end.
  void ShowHostRewardedVideo();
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

  std::string gameDataPath_{GameData::DefaultPath};
  engine::Component* adEffectRef_ = nullptr; // the designer's "adEffect", resolved at creation
  std::optional<bool> tablesGood_;
};
