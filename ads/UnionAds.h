#pragma once
// The rewarded-video provider behind RewardAds: initialises the ad service, keeps one video loaded, shows it
// on request, and when the video ends runs the pending reward once and loads the next video.
#include "ads/UnionAdsService.h"
#include "engine/Event.h"

#include <functional>
#include <memory>
#include <string>

class AdLayer;

class UnionAds {
public:
  explicit UnionAds(AdLayer& layer) : layer_(layer) {}
  UnionAds(const UnionAds&) = delete;
  UnionAds& operator=(const UnionAds&) = delete;

  std::shared_ptr<ads::AdNative> adNative;
  std::shared_ptr<ads::RewardVideoAd> RewardAd; // the one video ready to be shown
  std::function<void(bool)> AdAction;
  bool initOver = false;
  engine::Event<> OnRewardAdsLoaded;
  engine::Event<bool> OnRewarAdFinish; // true: completed or skipped; false: playback error
  bool IsRewardLoading = false;

  // The game's account with the service: settings "pangle_app_id", "pangle_slot_id", "pangle_user_id".
  static std::string strCSJAppID();
  static std::string strCSJAdID();
  static std::string strCSJUserID();

  void Init();
  void PangleCallBack(bool suc, const std::string& msg);
  void LoadRewardAd();
  // The reward becomes the pending one (replacing that of an earlier request) before the video is asked for.
  void ShowRewardAd(std::function<void()> reward);
  bool rewardPending() const { return static_cast<bool>(pendingReward_); }
  void DisposeAds() { RewardAd = nullptr; }

private:
  friend class RewardAds;
  void OnLoadedHandler();
  void OnFinishHandler(bool flag);
  AdLayer& layer_;
  std::function<void()> pendingReward_; // run once by the next video that pays out
};
