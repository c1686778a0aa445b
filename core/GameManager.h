#pragma once
// The scene's game component: it binds the designer-set references (the designer data, the sound manager,
// the music, the ad scheduler), hands them to the run's game (core/Game.h) and starts the game when the
// scene wakes. The run's parts are the game's: the progression, the player's state in the store, the audio
// settings and the offer rules.
#include "config/GameData.h"
#include "core/AudioSettings.h"
#include "core/Game.h"
#include "core/StoreKeys.h"
#include "engine/Component.h"
#include "engine/Math.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class GameManager : public engine::Component {
public:
  // The run's game this manager was made for; a manager made outside a run (a tool) has one of its own.
  Game& game() const { return *game_; }

  // ---- lifecycle ----
  const char* TypeName() const override { return "GameManager"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // ---- start-up ----
  void GameInit();
  void startGame();
  void showGameMain();
  // The designer's buttons call these on the scene's component.
  void OnReset() { game_->progression.OnReset(); }
  void GetTitle() { game_->progression.GetTitle(); }
  void InitBgmVolumeSet() { game_->audio.InitBgmVolumeSet(); }

  // ---- the clock's conversions and the screen areas of the wish pictures (GameManagerTime.cpp) ----
  using TimePoint = Game::TimePoint;
  // Whole seconds since 1970-01-01 00:00 UTC, the fraction cut off (towards zero).
  static int64_t ConvertToUnixOfTime(TimePoint date);
  // The moment that many decimal seconds after 1970-01-01 00:00 UTC; a text that is no decimal 64-bit
  // integer answers the epoch with one error line.
  static TimePoint StampToDateTime(std::string_view timeStamp);
  using TextureFormat = ::TextureFormat;
  static const char* TextureFormatName(TextureFormat format);
  // The screen-pixel rectangle (origin top left) of an object's rectangle as drawn now.
  static engine::Rect ScreenRectOf(const engine::GameObject* object);

private:
  // Refuses the start when the designer's tables break the game's rules.
  bool CheckTables();
  void InitAdProviders();

  Game* game_ = nullptr;
  std::unique_ptr<Game> own_;
  std::string gameDataPath_{GameData::DefaultPath};
  AudioSettings bound_;                      // the designer's sound references, handed to the game at creation
  engine::Component* adEffectRef_ = nullptr; // the designer's "adEffect", resolved at creation
  std::optional<bool> tablesGood_;
};
