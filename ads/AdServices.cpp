#include "ads/AdServices.h"

#include "ads/LocalAdNetwork.h"
#include "ads/RewardAds.h"
#include "core/GameManager.h"
#include "engine/headless/ScriptDriver.h"

void RegisterAdServices() {
  GameManager::initAdProviders = [] { RewardAds::Instance()->InitAds(); };

  // "ad MODE": how the local network answers the next video.
  engine::ScriptDriver::RegisterCommand("ad", [](const std::vector<std::string>& args) -> std::string {
    if (args.size() != 1) return "ad: expected one mode (complete, skip, error, nofill, loaderror)";
    auto mode = ads::ParseAdMode(args[0]);
    if (!mode) return "ad: unknown mode '" + args[0] + "' (complete, skip, error, nofill, loaderror)";
    if (!ads::CurrentLocalAdNetwork()) return "ad: the installed ad network cannot be steered";
    ads::SetNextAdMode(*mode);
    return {};
  });
}
