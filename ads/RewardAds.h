#pragma once
// The one door to rewarded videos. A screen asks for a video with its reward (ShowNextRewardAds); the
// provider runs that reward once when the video has paid out. One per run, in the run's ad layer
// (ads/AdServices.h).
#include <functional>
#include <memory>
#include <queue>

// The ad networks the facade can tell apart; only Union is wired.
enum class RewardAdsSource { Google = 0, Union = 1, XiaoMi = 2, Oppo = 3, Vivo = 4, M4399 = 5 };
enum class Platformtype { ios = 0, gp = 1 };
enum class PlatformCountry { cn = 0, other = 1 };

class AdLayer;

class RewardAds {
public:
  explicit RewardAds(AdLayer& layer) : layer_(layer) {}
  RewardAds(const RewardAds&) = delete;
  RewardAds& operator=(const RewardAds&) = delete;

  bool dirtyRequest = false;
  // One entry per video that became ready or was used up; entries are never taken out.
  std::queue<RewardAdsSource> LoadedAdsQueue;
  Platformtype platform = Platformtype::ios;

  const std::function<void(bool)>& RewardAdFinishCallback() const { return rewardAdFinishCallback_; }
  void SetRewardAdFinishCallback(std::function<void(bool)> cb) { rewardAdFinishCallback_ = std::move(cb); }

  void InitAds();
  void ShowNextRewardAds(std::function<void()> reward);
  void OnAdLoaded(RewardAdsSource source);
  bool HasAds();
  bool HasInited() const;
  void RequestDirty() { dirtyRequest = true; }
  void RequestBoth() {}
  void Update();

private:
  AdLayer& layer_;
  std::function<void(bool)> rewardAdFinishCallback_;
};
