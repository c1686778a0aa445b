#include "ads/UnionAds.h"

#include "ads/AdServices.h"
#include "ads/UnionAdsListeners.h"
#include "core/Game.h"
#include "engine/Log.h"
#include "engine/Settings.h"

std::string UnionAds::strCSJAppID() { return engine::Settings::Get("pangle_app_id", ""); }
std::string UnionAds::strCSJAdID() { return engine::Settings::Get("pangle_slot_id", ""); }
std::string UnionAds::strCSJUserID() { return engine::Settings::Get("pangle_user_id", ""); }

void UnionAds::Init() {
  auto& network = layer_.network();
  adNative = network.CreateAdNative();
  if (adNative)
    engine::Debug::Log("【穿山甲】广告初始化成功");
  else
    engine::Debug::Log("【穿山甲】广告初始化失败");

  engine::Debug::Log("【穿山甲】开始初始化服务");
  network.Init([this](bool suc, const std::string& msg) { PangleCallBack(suc, msg); });

  // Init runs at creation and again when the game starts: keyed listeners keep one subscription each, so a
  // video's end is handled once.
  const engine::ListenerKey loaded{this, "UnionAds.loaded"}, finish{this, "UnionAds.finish"};
  OnRewardAdsLoaded.RemoveListener(loaded);
  OnRewardAdsLoaded.AddListener(loaded, [this] { OnLoadedHandler(); });
  OnRewarAdFinish.RemoveListener(finish);
  OnRewarAdFinish.AddListener(finish, [this](bool flag) { OnFinishHandler(flag); });
}

void UnionAds::PangleCallBack(bool suc, const std::string& msg) {
  initOver = true;
  engine::Debug::Log("穿山甲初始化结束:{0}  =>{1}", suc ? "True" : "False", msg);
  layer_.rewardAds.dirtyRequest = true;
  LoadRewardAd(); // a failed initialisation still tries to load
}

void UnionAds::LoadRewardAd() {
  if (!initOver) {
    engine::Debug::LogWarning("穿山甲广告未初始化");
    return;
  }
  if (RewardAd) {
    engine::Debug::Log("穿山甲广告已经加载");
    return;
  }
  if (IsRewardLoading) {
    engine::Debug::Log("穿山甲广告正在加载中");
    return;
  }
  if (!adNative) {
    // No loader came back from the service: nothing can be loaded; asking for a video shows the tip.
    engine::Debug::LogError("穿山甲广告加载器不可用");
    return;
  }
  engine::Debug::Log("激励视频初始化开始");
  ads::AdSlot slot;
  slot.codeId = strCSJAdID();
  slot.userId = strCSJUserID();
  slot.supportDeepLink = true;
  slot.imageAcceptedWidth = 1920;
  slot.imageAcceptedHeight = 1080;
  slot.orientation = ads::AdOrientation::Horizontal;
  IsRewardLoading = true;
  adNative->LoadRewardVideoAd(slot, std::make_shared<RewardVideoAdListener>(this));
  engine::Debug::Log("激励视频初始化结束");
}

void UnionAds::ShowRewardAd(std::function<void()> reward) {
  pendingReward_ = std::move(reward);
  if (RewardAd) {
    RewardAd->ShowRewardVideoAd();
    return;
  }
  layer_.game().ShowTips("广告还没准备好");
  engine::Debug::LogError("请先加载广告");
  // After a failed load nothing else would ever ask again, so the player's next request does.
  if (initOver && !IsRewardLoading) LoadRewardAd();
}

void UnionAds::OnLoadedHandler() {
  engine::Debug::Log("穿山甲广告进入序列");
  layer_.rewardAds.OnAdLoaded(RewardAdsSource::Union);
}

void UnionAds::OnFinishHandler(bool flag) {
  engine::Debug::Log("穿山甲广告播放完毕:{0}", flag ? "True" : "False");
  if (pendingReward_) {
    // Taken out before it runs: the reward may itself ask for the next video with its own reward.
    auto reward = std::move(pendingReward_);
    pendingReward_ = nullptr;
    reward();
  }
  layer_.rewardAds.OnAdLoaded(RewardAdsSource::Union);
}
