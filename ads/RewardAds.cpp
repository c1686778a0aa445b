#include "ads/RewardAds.h"

#include "ads/LocalAdNetwork.h"
#include "ads/UnionAds.h"
#include "core/Game.h"
#include "engine/Log.h"
#include "engine/Singleton.h"

std::unique_ptr<RewardAds> RewardAds::m_instance;

RewardAds* RewardAds::Instance() {
  if (!m_instance) {
    static bool hooked = (engine::AddRunResetHook(&RewardAds::ResetForNewRun), true);
    (void)hooked;
    m_instance = std::make_unique<RewardAds>();
  }
  return m_instance.get();
}

void RewardAds::ResetForNewRun() {
  m_instance.reset();
  UnionAds::ResetForNewRun();
  if (auto* local = ads::CurrentLocalAdNetwork()) local->ResetForNewRun();
}

void RewardAds::InitAds() {
  platform = Platformtype::gp;
  engine::Debug::Log("初始化sdk");
  UnionAds::Instance()->Init();
}

void RewardAds::ShowNextRewardAds() {
  engine::Debug::Log("尝试播放广告");
  // The host flavour plays the host's own video; its close hands the pending reward over when watched.
  if (Game* gm = game; gm && gm->IsWebGL()) {
    gm->ShowHostRewardedVideo();
    return;
  }
  UnionAds::Instance()->ShowRewardAd();
}

void RewardAds::OnAdLoaded(RewardAdsSource source) { LoadedAdsQueue.push(source); }

bool RewardAds::HasAds() {
  engine::Debug::Log("判断是否有广告");
  return !LoadedAdsQueue.empty();
}

bool RewardAds::HasInited() const { return UnionAds::Instance()->initOver; }

void RewardAds::Update() {
  if (dirtyRequest && UnionAds::Instance()->initOver) dirtyRequest = false;
}
