#include "app/boot/GameRun.h"

#include "online/OnlineServices.h"
#include "online/TapTapLogin.h"

namespace boot {

GameRun::GameRun(WallClock* clock, std::shared_ptr<ads::AdNetwork> adNetwork)
    : ads_(game, std::move(adNetwork)), login_(MakeLoginService()) {
  game.services = {.ads = &ads_, .login = login_.get(), .host = &host_, .screens = &screens_, .clock = clock};
}

void GameRun::HandOver() {
  TapTapLogin::Instance()->game = &game;
}

GameRun::~GameRun() {
  TapTapLogin::Instance()->game = nullptr;
}

} // namespace boot
