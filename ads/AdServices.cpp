#include "ads/AdServices.h"

#include "ads/AdEffect.h"
#include "ads/LocalAdNetwork.h"
#include "ads/RewardAds.h"
#include "core/GameServices.h"
#include "ads/UnionAds.h"
#include "engine/Log.h"
#include "engine/DriverCommands.h"

namespace {

// "ad nofill" speaks of the next video the player asks for. The provider keeps one video loaded ahead, so
// that video expires here (as loaded videos do on a real network) and the provider loads again, meeting the
// steered answer; otherwise a script would have to guess which load its mode lands on.
void ExpireLoadedVideo() {
  auto* local = ads::CurrentLocalAdNetwork();
  UnionAds* provider = UnionAds::Instance();
  if (!local || local->showing() || !provider->RewardAd) return;
  engine::Debug::Log("本地广告网络: 已加载的视频过期");
  provider->DisposeAds();
  provider->LoadRewardAd();
}

} // namespace

namespace {
class RewardAdService final : public AdService {
public:
  void InitAdProviders() override { RewardAds::Instance()->InitAds(); }
  AdEffect* SchedulerOf(engine::Component* bound) override { return dynamic_cast<AdEffect*>(bound); }
};
} // namespace

std::unique_ptr<AdService> MakeAdService() { return std::make_unique<RewardAdService>(); }

void RegisterAdServices() {
  // "ad MODE": how the local network answers the next video.
  engine::DriverCommands::Register("ad", [](const std::vector<std::string>& args) -> std::string {
    if (args.size() != 1) return "ad: expected one mode (complete, skip, error, nofill, loaderror)";
    auto mode = ads::ParseAdMode(args[0]);
    if (!mode) return "ad: unknown mode '" + args[0] + "' (complete, skip, error, nofill, loaderror)";
    if (!ads::CurrentLocalAdNetwork()) return "ad: the installed ad network cannot be steered";
    ads::SetNextAdMode(*mode);
    if (*mode == ads::AdMode::NoFill || *mode == ads::AdMode::LoadError) ExpireLoadedVideo();
    return {};
  });
}
