#include "ads/AdServices.h"

#include "ads/AdEffect.h"
#include "ads/LocalAdNetwork.h"
#include "ads/RewardAds.h"
#include "ads/UnionAds.h"
#include "engine/DriverCommands.h"
#include "engine/Log.h"

namespace {

// "ad nofill" speaks of the next video the player asks for. The provider keeps one video loaded ahead, so
// that video expires here (as loaded videos do on a real network) and the provider loads again, meeting the
// steered answer; otherwise a script would have to guess which load its mode lands on.
void ExpireLoadedVideo(AdLayer& layer) {
  auto* local = layer.localNetwork();
  UnionAds* provider = &layer.unionAds;
  if (!local || local->showing() || !provider->RewardAd) return;
  engine::Debug::Log("本地广告网络: 已加载的视频过期");
  provider->DisposeAds();
  provider->LoadRewardAd();
}

} // namespace

AdLayer::AdLayer(Game& game, std::shared_ptr<ads::AdNetwork> network)
    : game_(game), network_(network ? std::move(network) : MakeLocalAdNetwork()) {
  // A new run: nothing of the network is on screen any more.
  if (auto* local = localNetwork()) local->ResetForNewRun();
}

ads::LocalAdNetwork* AdLayer::localNetwork() const { return dynamic_cast<ads::LocalAdNetwork*>(network_.get()); }

AdEffect* AdLayer::SchedulerOf(engine::Component* bound) { return dynamic_cast<AdEffect*>(bound); }

std::shared_ptr<ads::AdNetwork> MakeLocalAdNetwork() { return std::make_shared<ads::LocalAdNetwork>(); }

void RegisterAdServices(const std::function<AdLayer*()>& currentLayer) {
  // "ad MODE": how the local network answers the next video.
  engine::DriverCommands::Register("ad", [currentLayer](const std::vector<std::string>& args) -> std::string {
    if (args.size() != 1) return "ad: expected one mode (complete, skip, error, nofill, loaderror)";
    auto mode = ads::ParseAdMode(args[0]);
    if (!mode) return "ad: unknown mode '" + args[0] + "' (complete, skip, error, nofill, loaderror)";
    AdLayer* layer = currentLayer ? currentLayer() : nullptr;
    ads::LocalAdNetwork* local = layer ? layer->localNetwork() : nullptr;
    if (!local) return "ad: the installed ad network cannot be steered";
    local->SetNextAdMode(*mode);
    if (*mode == ads::AdMode::NoFill || *mode == ads::AdMode::LoadError) ExpireLoadedVideo(*layer);
    return {};
  });
}
