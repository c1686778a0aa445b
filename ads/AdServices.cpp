#include "ads/AdServices.h"

#include "ads/RewardAds.h"
#include "core/GameManager.h"

void RegisterAdServices() {
  GameManager::initAdProviders = [] { RewardAds::Instance()->InitAds(); };
}
