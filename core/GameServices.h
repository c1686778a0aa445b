#pragma once
// What the core reaches in the layers above it: the rewarded-video providers (ads/), the login with its
// anti-addiction check (online/), the host's cloud (the host layer), the screens (panels/) and the wall
// clock. Each layer hands its service to the game at boot (GameManager::UseServices); a test hands over its
// own. A service nobody handed over does nothing, except the two with a default of their own: unhanded
// screens still open, through the panel manager, and an unhanded clock is the system clock.
#include "ui/UIPanelType.h"

#include <chrono>
#include <string>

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
};

class LoginService {
public:
  virtual ~LoginService() = default;
  // The login with its anti-addiction check (the device flavour's start of play).
  virtual void StartLogin() = 0;
};

class HostService {
public:
  virtual ~HostService() = default;
  // The player's values on the host's cloud (after a wish was earned).
  virtual void SetUserCloudStorage() = 0;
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
