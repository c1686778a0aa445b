#pragma once
// The rewarded-video ad service as the game uses it: initialise it, create a loader, load a video for a slot,
// show the loaded video and hear its events. Every answer comes later, on the main thread, never from inside
// the call that asked for it.
#include <functional>
#include <memory>
#include <string>

namespace ads {

enum class AdOrientation { Vertical = 0, Horizontal = 1 };

// What a load asks for.
struct AdSlot {
  std::string codeId; // the slot's code id
  std::string userId; // the user id sent with every load
  bool supportDeepLink = false;
  int imageAcceptedWidth = 0, imageAcceptedHeight = 0;
  AdOrientation orientation = AdOrientation::Vertical;
};

// Events of a video while it is shown.
class IRewardAdInteractionListener {
public:
  virtual ~IRewardAdInteractionListener() = default;
  virtual void OnAdShow() = 0;
  virtual void OnAdVideoBarClick() = 0;
  virtual void OnAdClose() = 0;
  virtual void OnVideoComplete() = 0;
  virtual void OnVideoError() = 0;
  virtual void OnRewardVerify(bool rewardVerify, int rewardAmount, const std::string& rewardName) = 0;
  virtual void OnVideoSkip() = 0;
  // Richer reward notices of newer service versions.
  virtual void OnRewardVerifyWithType(bool /*rewardVerify*/, int /*rewardType*/, float /*proposal*/) {}
  virtual void OnRewardArrived(bool /*isRewardValid*/, int /*rewardType*/) {}
};

// A loaded video, ready to be shown once (again after a playback error).
class RewardVideoAd {
public:
  virtual ~RewardVideoAd() = default;
  virtual void SetRewardAdInteractionListener(std::shared_ptr<IRewardAdInteractionListener> listener) = 0;
  virtual void ShowRewardVideoAd() = 0;
};

// The outcome of a load: exactly one of OnError or a loaded video, optionally followed by cached notices.
class IRewardVideoAdListener {
public:
  virtual ~IRewardVideoAdListener() = default;
  virtual void OnError(int code, const std::string& message) = 0;
  virtual void OnRewardVideoAdLoad(std::shared_ptr<RewardVideoAd> ad) = 0;
  virtual void OnExpressRewardVideoAdLoad(std::shared_ptr<RewardVideoAd> ad) = 0; // template-rendered video
  virtual void OnRewardVideoCached() = 0;
  virtual void OnRewardVideoCached(std::shared_ptr<RewardVideoAd> ad) = 0;
};

// The loader handle.
class AdNative {
public:
  virtual ~AdNative() = default;
  virtual void LoadRewardVideoAd(const AdSlot& slot, std::shared_ptr<IRewardVideoAdListener> listener) = 0;
  // The template-rendered variant.
  virtual void LoadExpressRewardAd(const AdSlot& slot, std::shared_ptr<IRewardVideoAdListener> listener) = 0;
};

class AdNetwork {
public:
  virtual ~AdNetwork() = default;
  // A loader, or none when the service is unavailable.
  virtual std::shared_ptr<AdNative> CreateAdNative() = 0;
  // `done(success, message)` is raised once, when the service is ready or has failed.
  virtual void Init(std::function<void(bool, std::string)> done) = 0;
};

} // namespace ads
