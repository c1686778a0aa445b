#pragma once
// One run of the game: made before the scene loads, dropped after the run ended (boot::EndRun). It owns the
// run's game (core/Game.h: the store state, the progression, the offer rules) and the services the layers
// above hand it (the screens, the ad layer, the login, the host bridge); the scene is loaded with the game
// as its context, so every object of the run, the screens included, reaches the game it was made for.
#include "ads/AdServices.h"
#include "core/Game.h"
#include "online/HostBridge.h"
#include "online/OnlineServices.h"
#include "panels/PanelScreens.h"

#include <memory>

namespace boot {

class GameRun {
public:
  // The wall clock of the run (none: the system clock), and the ad network and the login service, which
  // outlive the runs (none: the run has a local one of its own).
  explicit GameRun(WallClock* clock = nullptr, std::shared_ptr<ads::AdNetwork> adNetwork = nullptr,
                   std::shared_ptr<online::TapService> loginService = nullptr);
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  Game game;
  AdLayer& ads() { return ads_; }
  LoginLayer& login() { return login_; }

private:
  PanelScreens screens_;
  AdLayer ads_;
  LoginLayer login_;
  HostBridgeService host_{game};
};

} // namespace boot
