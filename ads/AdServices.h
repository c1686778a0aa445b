#pragma once
// The run's rewarded videos: the providers (RewardAds, and the network's provider UnionAds) over the ad
// network the run's owner hands in, and the ad service the run's game reaches them by (core/GameServices.h).
// The network lives outside the runs (steering given before a restart still holds); the providers are the
// run's. The driver's "ad MODE" command steers the network of the run going on.
#include "ads/AdEffect.h"
#include "ads/RewardAds.h"
#include "ads/UnionAds.h"
#include "ads/UnionAdsService.h"
#include "core/GameServices.h"

#include <functional>
#include <memory>

class Game;
namespace ads {
class LocalAdNetwork;
} // namespace ads

class AdLayer final : public AdService {
public:
  // Without a network the run has a local one of its own.
  AdLayer(Game& game, std::shared_ptr<ads::AdNetwork> network = nullptr);
  AdLayer(const AdLayer&) = delete;
  AdLayer& operator=(const AdLayer&) = delete;

  // The run's offer screens (the screens' library makes them); none: the scheduler shows no offer.
  AdEffect::Screens* offerScreens = nullptr;

  Game& game() const { return game_; }
  ads::AdNetwork& network() const { return *network_; }
  // The network when it is the local one, else none.
  ads::LocalAdNetwork* localNetwork() const;

  void InitAdProviders() override { rewardAds.InitAds(); }
  AdEffect* SchedulerOf(engine::Component* bound) override;
  void ShowNextRewardAds(std::function<void()> reward) override { rewardAds.ShowNextRewardAds(std::move(reward)); }

private:
  Game& game_;
  std::shared_ptr<ads::AdNetwork> network_;

public:
  UnionAds unionAds{*this};
  RewardAds rewardAds{*this};
};

// A local network of our own (the one a run uses unless another is handed in).
std::shared_ptr<ads::AdNetwork> MakeLocalAdNetwork();

// Registers the driver's "ad MODE" command over the layer of the run going on (none: no run). Once a
// process, before the scene is created.
void RegisterAdServices(const std::function<AdLayer*()>& currentLayer);
