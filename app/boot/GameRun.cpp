/*
 * Ties the services a run owns to its game by handing the game pointers to them.
 */
#include "app/boot/GameRun.h"

#include "panels/ChoiceNotice.h"

namespace boot {

GameRun::GameRun(WallClock* clock, const OutsideServices& outside)
    : ads_(game, outside.adNetwork), login_(game, outside.loginService), host_(game, outside.host) {
  game.services = {.ads = &ads_, .login = &login_, .host = &host_, .screens = &screens_, .clock = clock};
  screens_.ui = &game.ui;
  ads_.offerScreens = &offerScreens_;
  InstallKeyRouting(game);
}

// Runs before the members are destroyed, so the routing goes while game still exists.
GameRun::~GameRun() { RemoveKeyRouting(); }

} // namespace boot
