/*
 * Stands in for an ad network inside the process: loads and video events are answered through
 * engine timers. A single pending mode steers either the next load or the next showing, depending
 * on its kind, and the ad_mode setting decides when none fits. ShowRewardVideoAd marks the video
 * and the network as showing and opens the overlay; Finished then settles the video's state and
 * posts its events, and OverlayGone frees the network for the next one.
 */
#include "ads/LocalAdNetwork.h"

#include "engine/Lifetime.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Timers.h"

namespace ads {

namespace {

// Loads answer through timers so that the caller has returned (and set up its state) before they arrive.
class LocalAdNative final : public AdNative {
public:
  explicit LocalAdNative(std::weak_ptr<LocalAdNetwork> network) : network_(std::move(network)) {}

  void LoadRewardVideoAd(const AdSlot& slot, std::shared_ptr<IRewardVideoAdListener> listener) override {
    if (!listener) return;
    auto network = network_.lock();
    if (!network) return;
    if (slot.codeId.empty()) engine::Debug::LogWarning("本地广告网络: 广告位未配置");
    // The timer holds the network weakly, so a queued load does not keep it alive; the listener is
    // held strongly and lasts until the answer.
    std::weak_ptr<LocalAdNetwork> weak = network_;
    engine::Timers::Add(network.get(), LocalAdNetwork::kLoadSeconds, [weak, listener] {
      auto live = weak.lock();
      if (!live) return;
      // Decided when the answer comes, so that steering given while the load is under way still reaches it.
      AdMode mode = live->TakeLoadMode();
      if (mode == AdMode::NoFill) {
        listener->OnError(kAdNoFillCode, "no fill");
        return;
      }
      if (mode == AdMode::LoadError) {
        listener->OnError(kAdLoadErrorCode, "network unavailable");
        return;
      }
      auto ad = std::make_shared<LocalRewardVideoAd>(weak);
      // The ad is handed over before the two cached calls, so the listener has already received it
      // when the one without an argument arrives.
      listener->OnRewardVideoAdLoad(ad);
      listener->OnRewardVideoCached();
      listener->OnRewardVideoCached(ad);
    });
  }

  void LoadExpressRewardAd(const AdSlot&, std::shared_ptr<IRewardVideoAdListener> listener) override {
    auto network = network_.lock();
    if (!listener || !network) return;
    // This network renders no templates.
    engine::Timers::Add(network.get(), LocalAdNetwork::kLoadSeconds,
                        [listener] { listener->OnError(40029, "template rewarded video not offered"); });
  }

private:
  std::weak_ptr<LocalAdNetwork> network_;
};

} // namespace

std::optional<AdMode> ParseAdMode(std::string_view text) {
  if (text == "complete") return AdMode::Complete;
  if (text == "skip") return AdMode::Skip;
  if (text == "error") return AdMode::Error;
  if (text == "nofill") return AdMode::NoFill;
  if (text == "loaderror") return AdMode::LoadError;
  return std::nullopt;
}

std::string_view AdModeName(AdMode mode) {
  switch (mode) {
  case AdMode::Complete: return "complete";
  case AdMode::Skip: return "skip";
  case AdMode::Error: return "error";
  case AdMode::NoFill: return "nofill";
  case AdMode::LoadError: return "loaderror";
  }
  return "complete";
}

// Its pending answers (and those of its videos) go with it.
LocalAdNetwork::~LocalAdNetwork() { engine::ForgetOwner(this); }

// The network must be owned by a shared_ptr: otherwise weak_from_this() is empty, and every load
// would return without an answer.
std::shared_ptr<AdNative> LocalAdNetwork::CreateAdNative() {
  return std::make_shared<LocalAdNative>(weak_from_this());
}

// The callback gets true either way; a missing id only adds the warning and changes the text.
void LocalAdNetwork::Init(std::function<void(bool, std::string)> done) {
  // The application id reaches the service from the build's settings, not from the game.
  bool configured = engine::Settings::Get("pangle_app_id").has_value();
  if (!configured) engine::Debug::LogWarning("本地广告网络: 应用未配置, 以测试应用运行");
  if (!done) return;
  engine::Timers::Add(this, kInitSeconds, [done = std::move(done), configured] {
    done(true, configured ? "init success" : "init success (test application)");
  });
}

void LocalAdNetwork::SetNextAdMode(AdMode mode) { pendingMode_ = mode; }

AdMode LocalAdNetwork::DefaultMode() const {
  auto text = engine::Settings::Get("ad_mode");
  if (!text) return AdMode::Complete;
  if (auto m = ParseAdMode(*text)) return *m;
  engine::Debug::LogWarning("setting ad_mode: unknown mode '{0}', complete is used", *text);
  return AdMode::Complete;
}

// Takes only a mode that concerns showing. A pending NoFill stays for the next load, and a default
// of NoFill or LoadError counts as Complete here, since the video has already loaded.
AdMode LocalAdNetwork::TakeShowMode() {
  if (pendingMode_ && (*pendingMode_ == AdMode::Complete || *pendingMode_ == AdMode::Skip ||
                       *pendingMode_ == AdMode::Error)) {
    AdMode m = *pendingMode_;
    pendingMode_.reset();
    return m;
  }
  AdMode d = DefaultMode();
  return d == AdMode::Skip || d == AdMode::Error ? d : AdMode::Complete;
}

AdMode LocalAdNetwork::TakeLoadMode() {
  if (pendingMode_ && (*pendingMode_ == AdMode::NoFill || *pendingMode_ == AdMode::LoadError)) {
    AdMode m = *pendingMode_;
    pendingMode_.reset();
    return m;
  }
  AdMode d = DefaultMode();
  return d == AdMode::NoFill || d == AdMode::LoadError ? d : AdMode::Complete;
}

// --- the loaded video ---

void LocalRewardVideoAd::Post(std::function<void(IRewardAdInteractionListener&)> events) {
  // The listener is copied now, so events already posted still reach it if listener_ changes
  // before the timer fires.
  auto listener = listener_;
  auto network = network_.lock();
  if (!listener || !network) return;
  engine::Timers::Add(network.get(), 0, [listener, events = std::move(events)] { events(*listener); });
}

void LocalRewardVideoAd::ShowRewardVideoAd() {
  auto network = network_.lock();
  if (!network) return;
  // Tested before Used, so a used video shown while another plays gets just the warning and no
  // OnVideoError.
  if (state_ == State::Showing || network->showing()) {
    engine::Debug::LogWarning("本地广告网络: 已有视频在播放");
    return;
  }
  if (state_ == State::Used) {
    // A video plays once; showing it again fails as playback.
    Post([](IRewardAdInteractionListener& l) { l.OnVideoError(); });
    return;
  }
  state_ = State::Showing;
  // Both marks are set before the overlay opens, so they are in place for anything it reports
  // back. The mode is taken only after the refusals above, so a refused showing does not use it
  // up.
  network->SetShowing(true);
  OpenAdOverlay(shared_from_this(), network->TakeShowMode());
  Post([](IRewardAdInteractionListener& l) { l.OnAdShow(); });
}

// A skip posts its close event together with the skip, without a reward. A completed video posts
// the reward here and leaves the close to Closed.
void LocalRewardVideoAd::Finished(AdMode how) {
  switch (how) {
  case AdMode::Skip:
    state_ = State::Used;
    Post([](IRewardAdInteractionListener& l) {
      l.OnVideoSkip();
      l.OnAdClose();
    });
    break;
  case AdMode::Error:
    state_ = State::Ready; // the same video can be tried again
    Post([](IRewardAdInteractionListener& l) { l.OnVideoError(); });
    break;
  default:
    state_ = State::Used;
    Post([](IRewardAdInteractionListener& l) {
      l.OnVideoComplete();
      l.OnRewardVerify(true, 1, "福气");
      l.OnRewardArrived(true, 0);
    });
    break;
  }
}

void LocalRewardVideoAd::Closed() {
  Post([](IRewardAdInteractionListener& l) { l.OnAdClose(); });
}

void LocalRewardVideoAd::BarClicked() {
  Post([](IRewardAdInteractionListener& l) { l.OnAdVideoBarClick(); });
}

void LocalRewardVideoAd::OverlayGone() {
  // After Finished the state is already Used or Ready and stays so.
  if (state_ == State::Showing) state_ = State::Ready; // taken off screen before it ended (end of the run)
  if (auto network = network_.lock()) network->SetShowing(false);
}

} // namespace ads
