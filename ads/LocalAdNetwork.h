#pragma once
// The rewarded-video network of our own: initialises after a short delay, loads a video in about half a
// second and shows it as a full-screen overlay over the game (music and sounds pause meanwhile). Answers come
// through one-shot timers, so they always arrive on a later frame, on the main thread.
#include "ads/UnionAdsService.h"

#include <memory>
#include <optional>
#include <string_view>

namespace ads {

// How the network answers the next video. Complete, Skip and Error steer the next video shown (the viewer
// watches to the end, skips it, or playback fails); NoFill and LoadError steer the next load.
enum class AdMode { Complete, Skip, Error, NoFill, LoadError };
// "complete", "skip", "error", "nofill", "loaderror".
std::optional<AdMode> ParseAdMode(std::string_view text);
std::string_view AdModeName(AdMode mode);

inline constexpr int kAdNoFillCode = 20001;
inline constexpr int kAdLoadErrorCode = -2;

class LocalRewardVideoAd;

class LocalAdNetwork final : public AdNetwork, public std::enable_shared_from_this<LocalAdNetwork> {
public:
  static constexpr float kInitSeconds = 0.3f;
  static constexpr float kLoadSeconds = 0.5f;
  static constexpr float kVideoSeconds = 5.0f;    // the video's length
  static constexpr float kEndCardSeconds = 3.0f;  // the end card closes itself after this
  static constexpr float kViewerSkipSeconds = 1.5f;
  static constexpr float kErrorSeconds = 1.0f;

  ~LocalAdNetwork() override;
  std::shared_ptr<AdNative> CreateAdNative() override;
  void Init(std::function<void(bool, std::string)> done) override;

  // The answer of the next video of its kind (a show or a load); used once. Without it the setting "ad_mode"
  // answers (complete when unset).
  void SetNextAdMode(AdMode mode);
  std::optional<AdMode> pendingMode() const { return pendingMode_; }
  AdMode TakeShowMode();
  AdMode TakeLoadMode();

  // A video is on screen.
  bool showing() const { return showing_; }
  void SetShowing(bool s) { showing_ = s; }
  // A new run of the game: nothing is on screen any more. Steering given earlier still holds: the network
  // lives outside the game.
  void ResetForNewRun() { showing_ = false; }

private:
  AdMode DefaultMode() const;
  std::optional<AdMode> pendingMode_;
  bool showing_ = false;
};

// The name of the overlay's root object while a video shows.
inline constexpr std::string_view kAdOverlayName = "RewardVideo";

// Builds the overlay that plays `video` (LocalAdNetworkPlayer.cpp).
void OpenAdOverlay(std::shared_ptr<LocalRewardVideoAd> video, AdMode mode);

// A loaded video of the local network.
class LocalRewardVideoAd final : public RewardVideoAd, public std::enable_shared_from_this<LocalRewardVideoAd> {
public:
  enum class State { Ready, Showing, Used };
  explicit LocalRewardVideoAd(std::weak_ptr<LocalAdNetwork> network) : network_(std::move(network)) {}

  void SetRewardAdInteractionListener(std::shared_ptr<IRewardAdInteractionListener> listener) override {
    listener_ = std::move(listener);
  }
  void ShowRewardVideoAd() override;

  State state() const { return state_; }
  // From the overlay: the playback ended this way. Each raises the service's events on a later frame.
  void Finished(AdMode how);  // Complete (video watched to its end), Skip or Error
  void Closed();              // the viewer closed the end card (or it closed itself)
  void BarClicked();
  void OverlayGone();         // the overlay left the screen

private:
  void Post(std::function<void(IRewardAdInteractionListener&)> events);
  std::weak_ptr<LocalAdNetwork> network_;
  std::shared_ptr<IRewardAdInteractionListener> listener_;
  State state_ = State::Ready;
};

} // namespace ads
