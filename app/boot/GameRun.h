#pragma once
// One run of the game: made before the scene loads, dropped after the run ended (boot::EndRun). It owns the
// run's game (core/Game.h: the store state, the progression, the offer rules) and the services the layers
// above hand it (the screens, the ad layer, the login, the host bridge); the scene is loaded with the game
// as its context, so every object of the run, the screens included, reaches the game it was made for.
#include "ads/AdServices.h"
#include "core/Game.h"
#include "online/HostBridge.h"
#include "online/OnlineServices.h"
#include "panels/OfferPanels.h"
#include "panels/PanelScreens.h"

#include <memory>

namespace boot {

// The services outside the game that its runs talk to. They outlive a run: steering given before a restart
// still holds, and the host keeps its account while the flavour's service and account stay the same.
struct OutsideServices {
  std::shared_ptr<ads::AdNetwork> adNetwork = MakeLocalAdNetwork();
  std::shared_ptr<online::TapService> loginService = MakeLocalTapService();
  std::shared_ptr<host::HostPlatform> host; // the host flavour's; none on the device
};

class GameRun {
public:
  // The wall clock of the run (none: the system clock) and the outside services it talks to.
  explicit GameRun(WallClock* clock = nullptr, const OutsideServices& outside = {});
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  Game game;
  AdLayer& ads() { return ads_; }
  LoginLayer& login() { return login_; }
  host::HostPlatform* host() const { return host_.platform(); }

private:
  PanelScreens screens_;
  OfferScreens offerScreens_;
  AdLayer ads_;
  LoginLayer login_;
  HostBridgeService host_;
};

} // namespace boot
