/*
 * Turns the ad service's events into changes of the owning UnionAds. A load listener stores the
 * video, clears the loading flag and announces it; an interaction listener attached to that video
 * announces the end of a showing and starts the next load. Both rely on RewardAd and
 * IsRewardLoading, which LoadRewardAd checks before it asks for anything.
 */
#include "ads/UnionAdsListeners.h"

#include "ads/UnionAds.h"
#include "engine/Log.h"

using engine::Debug;

void RewardVideoAdListener::OnError(int code, const std::string& message) {
  Debug::LogError("激励视频初始化失败{0}{1}", code, message);
  // While this flag is set LoadRewardAd refuses to start, so a failed load must clear it for the
  // next request to get through.
  owner->IsRewardLoading = false;
}

void RewardVideoAdListener::OnRewardVideoAdLoad(std::shared_ptr<ads::RewardVideoAd> ad) {
  Debug::Log("穿山甲广告已加载");
  if (!ad) {
    owner->IsRewardLoading = false;
    return;
  }
  // The listener is attached before the video becomes reachable through RewardAd, so it cannot be
  // shown without one.
  ad->SetRewardAdInteractionListener(std::make_shared<RewardAdInteractionListener>(owner));
  owner->RewardAd = std::move(ad);
  owner->IsRewardLoading = false;
  // Raised last, so that handlers find the video stored and the loading flag cleared.
  owner->OnRewardAdsLoaded.Invoke();
}

void RewardVideoAdListener::OnRewardVideoCached() { Debug::Log("加载缓存广告"); }

void RewardAdInteractionListener::OnAdShow() { Debug::Log("rewardVideoAd show"); }
void RewardAdInteractionListener::OnAdVideoBarClick() { Debug::Log("rewardVideoAd bar click"); }
void RewardAdInteractionListener::OnAdClose() { Debug::Log("rewardVideoAd close"); }

void RewardAdInteractionListener::OnVideoComplete() {
  Debug::Log("rewardVideoAd complete");
  // The order matters: LoadRewardAd returns at once while RewardAd is still set. The finish event
  // comes last, when the next load has already been requested.
  owner->DisposeAds();
  owner->LoadRewardAd();
  owner->OnRewarAdFinish.Invoke(true);
}

void RewardAdInteractionListener::OnVideoError() {
  Debug::LogError("rewardVideoAd error");
  // The video stays loaded and can be shown again.
  owner->OnRewarAdFinish.Invoke(false);
}

void RewardAdInteractionListener::OnRewardVerify(bool rewardVerify, int, const std::string&) {
  Debug::Log("verify:{0}", rewardVerify ? "True" : "False");
}

// A skip is announced with true, just like a completed video.
void RewardAdInteractionListener::OnVideoSkip() {
  Debug::Log("用户跳过广告");
  owner->OnRewarAdFinish.Invoke(true);
  owner->DisposeAds();
  owner->LoadRewardAd();
}

namespace {
void NotImplemented(const char* what) { Debug::LogError("template rewarded video: {0} is not implemented", what); }
} // namespace

// Clears the flag that would otherwise hold back every later load.
void ExpressRewardVideoAdListner::OnError(int, const std::string&) { owner->IsRewardLoading = false; }
void ExpressRewardVideoAdListner::OnRewardVideoAdLoad(std::shared_ptr<ads::RewardVideoAd>) {
  NotImplemented("OnRewardVideoAdLoad");
}
void ExpressRewardVideoAdListner::OnExpressRewardVideoAdLoad(std::shared_ptr<ads::RewardVideoAd>) {
  NotImplemented("OnExpressRewardVideoAdLoad");
}
void ExpressRewardVideoAdListner::OnRewardVideoCached() { NotImplemented("OnRewardVideoCached"); }
void ExpressRewardVideoAdListner::OnRewardVideoCached(std::shared_ptr<ads::RewardVideoAd>) {
  NotImplemented("OnRewardVideoCached");
}

void ExpressRewardAdInteractionListener::OnAdShow() { NotImplemented("OnAdShow"); }
void ExpressRewardAdInteractionListener::OnAdVideoBarClick() { NotImplemented("OnAdVideoBarClick"); }
void ExpressRewardAdInteractionListener::OnAdClose() { NotImplemented("OnAdClose"); }
void ExpressRewardAdInteractionListener::OnVideoComplete() { NotImplemented("OnVideoComplete"); }
void ExpressRewardAdInteractionListener::OnVideoError() { NotImplemented("OnVideoError"); }
void ExpressRewardAdInteractionListener::OnRewardVerify(bool, int, const std::string&) {
  NotImplemented("OnRewardVerify");
}
void ExpressRewardAdInteractionListener::OnVideoSkip() { NotImplemented("OnVideoSkip"); }
