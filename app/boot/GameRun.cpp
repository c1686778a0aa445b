#include "app/boot/GameRun.h"

#include "ads/AdServices.h"
#include "ads/RewardAds.h"
#include "ads/UnionAds.h"
#include "online/OnlineServices.h"
#include "online/TapTapLogin.h"

namespace boot {

GameRun::GameRun(WallClock* clock) : ads_(MakeAdService()), login_(MakeLoginService()) {
  game.services = {.ads = ads_.get(), .login = login_.get(), .host = &host_, .screens = &screens_, .clock = clock};
}

void GameRun::HandOver() {
  RewardAds::Instance()->game = &game;
  UnionAds::Instance()->game = &game;
  TapTapLogin::Instance()->game = &game;
}

GameRun::~GameRun() {
  RewardAds::Instance()->game = nullptr;
  UnionAds::Instance()->game = nullptr;
  TapTapLogin::Instance()->game = nullptr;
}

} // namespace boot
