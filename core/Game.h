#pragma once
// The run's game: one per run, made by the boot before the scene loads and handed to every object made for
// the run (engine::Context: the scene's objects and, through the canvas, every screen), so that each part
// reaches the others through the object it was handed. It owns the core's parts — the player's state in
// the store, the progression, the offer rules, the audio settings, the panel manager — and the services the
// layers above hand over (core/GameServices.h); it holds the scene's game component while that lives, and the
// ad scheduler.
//
// A service that nobody has handed over does nothing, or its documented default.
#include "config/GameData.h"
#include "core/AudioSettings.h"
#include "core/GameServices.h"
#include "core/GameUserData.h"
#include "core/OfferRules.h"
#include "core/PlayerStore.h"
#include "core/Progression.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Task.h"
#include "ui/UIManager.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AdEffect;
class GameManager;
namespace engine {
class Sprite;
} // namespace engine

class Game : public engine::Context {
public:
  Game() = default;
  ~Game() override;
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // The run the component's (or object's) object was made for; none outside a run.
  static Game* Of(const engine::Component& component);
  static Game* Of(const engine::GameObject* object);
  // The panel manager of that run; none outside a run.
  static UIManager* ScreensOf(const engine::Component& component);

  GameServices services;
  std::shared_ptr<GameData> gameData; // the designer data (the scene's game component loads it)
  Progression progression{services};
  PlayerStore store{progression, services, gameData};
  OfferRules offers;
  AudioSettings audio;
  UIManager ui; // the run's screens: the panel manager

  // Why this run's start was refused (the designer's tables or templates break the game's rules); empty
  // after a good start. The program ends with a failure status when it is set.
  std::string startError;

  GameManager* manager = nullptr;             // the scene's game component, while it lives
  AdEffect* adEffect = nullptr;               // the scene's ad offer scheduler, while it lives
  std::shared_ptr<engine::Sprite> headSprite; // the player's avatar from the host
  std::string userName;                       // the player's nickname from the host, empty until given

  // Expires when the run ends: answers that may arrive later check it first.
  std::weak_ptr<const void> lifetime() const { return life_; }

  // A write of the store that fails tells this run's store (PlayerStore::OnStoreFailed) from now on.
  void CatchStoreFailures();

  void ShowTips(const std::string& content) const;
  // The next rewarded video with its reward, through the ad service handed over (none: no video).
  void ShowNextRewardAds(std::function<void()> reward) const;
  // The host flavour.
  static bool IsWebGL();

  using TimePoint = std::chrono::system_clock::time_point;
  // The wall clock of the wish screens (first-wish day, shared-joy wait): the clock handed over, else the
  // system clock.
  TimePoint Now() const;

  // ---- the host bridge's calls (online/HostBridge.h), through the service handed over ----
  // Captures a rectangle of the last frame as a PNG file, then calls callback with the file's path. Run it
  // with StartCoroutine.
  engine::Task CaptureByUI(engine::Rect UIRect, std::string mFileName, std::function<void(const std::string&)> callback,
                           TextureFormat format = TextureFormat::RGBA32) const;
  void SaveImgToAlbum(const std::string& filePath) const;
  void InitWXSDK() const;
  void OnShareClick() const;
  // Shows a rewarded video of the host: `reward` runs once when it was watched to the end.
  void ShowHostRewardedVideo(std::function<void()> reward) const;
  // The province ranking: the stored area to "setRankData"; the rows of "getRank" to the callback.
  void CallSetAreaRank(std::function<void()> done = {}) const;
  void CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback) const;
  void SetUserCloudStorage() const;
  // The local records the cloud save replaced, oldest first; restoring brings the newest back.
  std::vector<LocalBackup> LocalBackups() const;
  bool HasLocalBackup() const;
  bool RestoreLocalBackup() const;

private:
  std::shared_ptr<const void> life_ = std::make_shared<int>(0);
  bool catching_ = false;
};

// The run's wall clock (Game::Now); outside a run the system clock.
Game::TimePoint NowOf(const Game* game);
