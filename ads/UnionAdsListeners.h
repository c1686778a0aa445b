#pragma once
// The provider's listeners on the ad service, each holding its owner.
#include "ads/UnionAdsService.h"

class UnionAds;

// The outcome of a load request.
class RewardVideoAdListener final : public ads::IRewardVideoAdListener {
public:
  explicit RewardVideoAdListener(UnionAds* o) : owner(o) {}
  UnionAds* owner;
  void OnError(int code, const std::string& message) override;
  void OnRewardVideoAdLoad(std::shared_ptr<ads::RewardVideoAd> ad) override;
  void OnExpressRewardVideoAdLoad(std::shared_ptr<ads::RewardVideoAd>) override {}
  void OnRewardVideoCached() override;
  void OnRewardVideoCached(std::shared_ptr<ads::RewardVideoAd>) override {}
};

// The events of a shown video.
class RewardAdInteractionListener final : public ads::IRewardAdInteractionListener {
public:
  explicit RewardAdInteractionListener(UnionAds* o) : owner(o) {}
  UnionAds* owner;
  void OnAdShow() override;
  void OnAdVideoBarClick() override;
  void OnAdClose() override;
  void OnVideoComplete() override;
  void OnVideoError() override;
  void OnRewardVerify(bool rewardVerify, int rewardAmount, const std::string& rewardName) override;
  void OnVideoSkip() override;
};

// The template-rendered variant, which the game never requests: its events are reported as not implemented,
// except the load error, which ends the outstanding load.
class ExpressRewardVideoAdListner final : public ads::IRewardVideoAdListener {
public:
  explicit ExpressRewardVideoAdListner(UnionAds* o) : owner(o) {}
  UnionAds* owner;
  void OnError(int code, const std::string& message) override;
  void OnRewardVideoAdLoad(std::shared_ptr<ads::RewardVideoAd>) override;
  void OnExpressRewardVideoAdLoad(std::shared_ptr<ads::RewardVideoAd>) override;
  void OnRewardVideoCached() override;
  void OnRewardVideoCached(std::shared_ptr<ads::RewardVideoAd>) override;
};

class ExpressRewardAdInteractionListener final : public ads::IRewardAdInteractionListener {
public:
  explicit ExpressRewardAdInteractionListener(UnionAds* o) : owner(o) {}
  UnionAds* owner;
  void OnAdShow() override;
  void OnAdVideoBarClick() override;
  void OnAdClose() override;
  void OnVideoComplete() override;
  void OnVideoError() override;
  void OnRewardVerify(bool, int, const std::string&) override;
  void OnVideoSkip() override;
};
