#include "app/boot/GameRun.h"

namespace boot {

GameRun::GameRun(WallClock* clock, std::shared_ptr<ads::AdNetwork> adNetwork,
                 std::shared_ptr<online::TapService> loginService)
    : ads_(game, std::move(adNetwork)), login_(game, std::move(loginService)) {
  game.services = {.ads = &ads_, .login = &login_, .host = &host_, .screens = &screens_, .clock = clock};
}

GameRun::~GameRun() = default;

} // namespace boot
