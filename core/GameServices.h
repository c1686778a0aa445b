#pragma once
// What the core reaches in the layers above it: the rewarded-video providers (ads/), the login with its
// anti-addiction check (online/), the host bridge (online/: cloud save, host start-up, capture and album,
// sharing, the host's video and cloud functions), the screens (panels/) and the wall clock. Each run's
// owner (app/boot's GameRun) hands them to the run's game (Game::services); a test hands over its own. A service
// nobody handed over does nothing, except the clock: an unhanded clock is the system clock.
#include "core/GameUserData.h"
#include "engine/Math.h"
#include "engine/Task.h"
#include "ui/UIPanelType.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AdEffect;
class BasePanel;
namespace engine {
class Component;
} // namespace engine

class AdService {
public:
  virtual ~AdService() = default;
  // Starts the rewarded-video providers (at the manager's creation and at the start of play).
  virtual void InitAdProviders() = 0;
  // The scene's "adEffect" reference as the ad layer's offer scheduler; none when it is something else.
  virtual AdEffect* SchedulerOf(engine::Component* bound) = 0;
  // Shows the next rewarded video (the host's own in the host flavour); `reward` runs once when it paid out.
  virtual void ShowNextRewardAds(std::function<void()> reward) = 0;
};

class LoginService {
public:
  virtual ~LoginService() = default;
  // The login with its anti-addiction check (the device flavour's start of play).
  virtual void StartLogin() = 0;
};

enum class TextureFormat { RGBA32, RGB24 };

// A local record a merge or restore of the cloud save replaced, with the Unix time it was kept (0: unknown).
struct LocalBackup {
  GameUserData record;
  std::int64_t time = 0;
};

// The host bridge as the core sees it (online/HostBridge.h). Unhanded, the core's calls do nothing.
class HostService {
public:
  using Text = std::function<void(const std::string&)>;
  virtual ~HostService() = default;
  // The player's values on the host's cloud (after a wish was earned).
  virtual void SetUserCloudStorage() = 0;
  // The host flavour's start (once per run).
  virtual void InitWXSDK() = 0;
  virtual void OnShareClick() = 0;
  virtual void ShowHostRewardedVideo(std::function<void()> reward) = 0;
  virtual void CallSetAreaRank(std::function<void()> done) = 0;
  virtual void CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback) = 0;
  virtual engine::Task CaptureByUI(engine::Rect UIRect, std::string mFileName, Text callback,
                                   TextureFormat format) = 0;
  virtual void SaveImgToAlbum(const std::string& filePath) = 0;
  virtual std::vector<LocalBackup> LocalBackups() = 0;
  virtual bool RestoreLocalBackup() = 0;
  // Calls a cloud function of the host; false, and neither handler runs, when there is no host.
  virtual bool CallFunction(const std::string& name, const std::string& body, Text success, Text fail) = 0;
};

class GameScreens {
public:
  virtual ~GameScreens() = default;
  // Opens a panel; answers it, or none when it could not be opened.
  virtual BasePanel* PushPanel(UIPanelType type) = 0;
  // Give a pushed panel its text (the panel may be none): the tip, the title a red bag gave.
  virtual void ShowTipsText(BasePanel* panel, const std::string& content) = 0;
  virtual void InitAwardPanel(BasePanel* panel, const std::string& title) = 0;
  // The main screen: the badge of the wish button.
  virtual void RefreshWishBadge() = 0;
  // The main screen: a fresh row was drawn; hide the row until the next tap and redraw.
  virtual void RandomTitlesDrawn() = 0;
  // The main screen: the counters were read back from the store after a write failed; redraw from them.
  virtual void StoreResynced() = 0;
  // The host gave the nickname or the avatar: the screens that show them redraw.
  virtual void UserInfoChanged() = 0;
};

class WallClock {
public:
  using TimePoint = std::chrono::system_clock::time_point;
  virtual ~WallClock() = default;
  // The wall clock of the wish screens (first-wish day, shared-joy wait).
  virtual TimePoint Now() = 0;
};

struct GameServices {
  AdService* ads = nullptr;
  LoginService* login = nullptr;
  HostService* host = nullptr;
  GameScreens* screens = nullptr;
  WallClock* clock = nullptr;
};

// Opens a screen through the screens handed over; none when none were.
BasePanel* OpenScreen(const GameServices& services, UIPanelType type);
// The tips panel with the text.
void ShowTips(const GameServices& services, const std::string& content);
