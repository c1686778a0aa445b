// The host flavour's start-up, the player's nickname and avatar, sharing, the host's rewarded video and the
// province ranking's cloud calls.
#include "online/HostBridge.h"

#include "core/GameManager.h"
#include "core/GameUserData.h"

#include "config/ConfigLoader.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "host/HostPlatform.h"
#include "host/WebRequests.h"

using engine::Debug;

namespace {

// InitWXSDK starts the host, and its ready callback builds the user info button, opens the cloud,
// ties hide and show to the cloud save and asks for the cloud's record. A tap on the button brings
// nickname and avatar, then the button goes away. Share content is drawn at random from the config
// rows, both for the default message and when a video reports an error. Without a host, calls end
// early: some log or show a tip, others just return.
std::string CloudEnv() { return engine::Settings::Get("cloud_env_id", ""); }

} // namespace

void HostBridge::InitWXSDK() {
  host::HostPlatform* h = platform();
  if (!h) {
    Debug::LogError("InitWXSDK: 没有宿主");
    return;
  }
  if (hostStarted_) return; // one host start per run
  // Set before InitSDK, so a second call made while the host is still starting does not start it
  // again.
  hostStarted_ = true;
  h->InitSDK([this](int) { OnHostReady(); });
  if (auto cfg = GetRandomShareCfg()) h->SetDefaultShareMessage(cfg->Content, cfg->ImageURL);
}

void HostBridge::OnHostReady() {
  host::HostPlatform* h = platform();
  if (!h) return;
  const host::SystemInfo info = h->GetSystemInfoSync();
  Debug::Log("{0}:{1}, {2}:{3}, {4}", info.screenWidth, info.screenHeight, info.windowWidth, info.windowHeight,
             info.pixelRatio);
  const int canvasHeight = static_cast<int>(info.screenHeight * info.pixelRatio);
  const int canvasWidth = static_cast<int>(info.screenWidth * info.pixelRatio);
  // The button covers the lower half in physical pixels: a screen 667 high at ratio 2 gives a
  // canvas of 1334, a button 667 high and its top at 667.
  const int buttonHeight = canvasHeight / 2;
  Debug::Log("canvasHeight - buttonHeight:{0},canvasWith： {1},buttonHeight： {2},canvasHeight:{3}",
             canvasHeight - buttonHeight, canvasWidth, buttonHeight, canvasHeight);
  infoButton = h->CreateUserInfoButton(0, canvasHeight - buttonHeight, canvasWidth, buttonHeight, "zh_CN", false);
  if (infoButton)
    infoButton->OnTap([this](const host::UserInfo& user) { OnUserInfo(user.nickName, user.avatarUrl); });
  h->CloudInit(CloudEnv(), false);

  // While the getUserData call below is open, a hide only marks the upload as wanted; it is sent
  // once the cloud's answer has been handled.
  h->OnHide([this](const std::string&) { UploadSaveData(); });
  h->OnShow([this](const std::string&) { OnHostShow(); });
  CallGetUserData();
  // The province sums count this player from the first start on this device, not only after a new choice.
  if (PlayerStore::GetIntData(StoreKeys::UserArea, 0) > 0) CallSetAreaRank();
}

// The screens are told twice: at once for the name, and again when the avatar has loaded. If the
// download fails, headSprite keeps its former value.
void HostBridge::OnUserInfo(const std::string& nickName, const std::string& avatarUrl) {
  game().userName = nickName;
  WebRequests::GetTexture(
      avatarUrl, [](const std::string& error) { Debug::Log("Error:?" + error); },
      [this](const std::shared_ptr<WebTexture>& texture) {
        game().headSprite = texture->sprite;
        if (auto* screens = game().services.screens) screens->UserInfoChanged();
      });
  if (infoButton) {
    infoButton->Destroy();
    infoButton.reset();
  }
  if (auto* screens = game().services.screens) screens->UserInfoChanged();
}

// Null when there are no rows, and callers then skip sharing. The index must stay below the row
// count: 0 to 2 for three rows.
std::shared_ptr<const ShareConfig> HostBridge::GetRandomShareCfg() const {
  const auto* rows = ConfigLoader::GetConfigsList<ShareConfig>();
  if (!rows || rows->empty()) return nullptr;
  return (*rows)[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(rows->size())))];
}

void HostBridge::OnShareClick() {
  host::HostPlatform* h = platform();
  auto cfg = GetRandomShareCfg();
  if (h && cfg) h->ShareAppMessage(cfg->Content, cfg->ImageURL);
}

// Attaches the handlers but does not show the video; that is left to the caller. On false, outAd
// is null. An error leads to sharing and does not call adClosed.
bool HostBridge::LoadAd(const std::string& adUnitId, std::function<void(bool)> adClosed,
                        std::shared_ptr<host::RewardedVideoAd>& outAd) {
  outAd = nullptr;
  host::HostPlatform* h = platform();
  if (!h) return false;
  outAd = h->CreateRewardedVideoAd(adUnitId);
  if (!outAd) return false;
  outAd->OnError([this](const std::string& errMsg) {
    Debug::Log("ad error:" + errMsg);
    OnShareClick();
  });
  outAd->OnClose([adClosed = std::move(adClosed)](bool isEnded) {
    if (adClosed) adClosed(isEnded);
  });
  return true;
}

void HostBridge::AdReportShareBehavior(const std::shared_ptr<host::RewardedVideoAd>& video, int shareValue) {
  if (!video) return;
  host::ShareBehavior b;
  b.operation = 2;
  b.currentShow = 0;
  b.strategy = 1;
  b.shareValue = shareValue;
  // A shareValue of 0 gives rewardValue 1, any other gives 0.
  b.rewardValue = shareValue == 0 ? 1 : 0;
  video->ReportShareBehavior(b);
}

void HostBridge::ShowHostRewardedVideo(std::function<void()> reward) {
  std::shared_ptr<host::RewardedVideoAd> video;
  const bool made = LoadAd(engine::Settings::Get("host_ad_unit_id", ""), [this, reward = std::move(reward)](bool watched) {
    AdReportShareBehavior(ad, 0);
    // Closing early earns nothing: the reward runs only when the host reports the video as ended.
    if (!watched) {
      Debug::Log("视频未看完, 没有奖励");
      game().ShowTips("视频没有看完，这次没有奖励哦");
      return;
    }
    if (reward) reward();
  }, video);
  if (!made) {
    game().ShowTips("视频暂时无法播放");
    return;
  }
  // The close handler reads this member, since `video` was still null when the lambda was made; it
  // must be set before Show.
  ad = video;
  ad->Show();
}

// ---- province ranking ----

namespace {
// An area never chosen (0) and an id without a config row give the same name.
std::string ProvinceOf(int area) {
  if (area < 1) return "未知";
  auto row = ConfigLoader::GetConfig<ProvinceConfig>(area);
  return row ? row->Province : std::string("未知");
}
} // namespace

// Without a host the name is only logged and `done` is not called.
void HostBridge::CallSetAreaRank(std::function<void()> done) {
  host::HostPlatform* h = platform();
  const std::string name = ProvinceOf(PlayerStore::GetIntData(StoreKeys::UserArea, 0));
  if (!h) {
    engine::DebugManager::Log("setRankData " + name);
    return;
  }
  h->CallFunction("setRankData", C{name}.ToJson(), host::LoggingCallbacks(std::move(done)));
}

// The callback runs only on a successful answer: with no host or a failed call it is never called,
// so callers must not depend on it to finish.
void HostBridge::CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback) {
  host::HostPlatform* h = platform();
  if (!h) return;
  host::Callbacks cb;
  cb.success = [callback = std::move(callback)](const std::string& result) {
    if (callback) callback(RankRowsOf(result));
  };
  h->CallFunction("getRank", C{"haha"}.ToJson(), std::move(cb));
}
