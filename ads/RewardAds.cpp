/*
 * Passes requests for rewarded videos on to the run's Union provider, or to the host's own player
 * on the WebGL flavour, and queues the provider's notices.
 */
#include "ads/RewardAds.h"

#include "ads/AdServices.h"
#include "core/Game.h"
#include "engine/Log.h"

void RewardAds::InitAds() {
  platform = Platformtype::gp;
  engine::Debug::Log("初始化sdk");
  layer_.unionAds.Init();
}

void RewardAds::ShowNextRewardAds(std::function<void()> reward) {
  engine::Debug::Log("尝试播放广告");
  // The host flavour plays the host's own video; its close hands the reward over when watched.
  if (Game::IsWebGL()) {
    layer_.game().ShowHostRewardedVideo(std::move(reward));
    return;
  }
  layer_.unionAds.ShowRewardAd(std::move(reward));
}

void RewardAds::OnAdLoaded(RewardAdsSource source) { LoadedAdsQueue.push(source); }

bool RewardAds::HasAds() {
  engine::Debug::Log("判断是否有广告");
  return !LoadedAdsQueue.empty();
}

// True once the initialisation has answered, even with a failure: PangleCallBack sets initOver in
// both cases.
bool RewardAds::HasInited() const { return layer_.unionAds.initOver; }

void RewardAds::Update() {
  if (dirtyRequest && layer_.unionAds.initOver) dirtyRequest = false;
}
