// The full-screen overlay of the local ad network: a festive "video" with a moving picture, a progress bar
// filling over the video's length, a countdown, a skip button and, once the video is done, a close button.
#include "ads/LocalAdNetwork.h"

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Time.h"
#include "engine/WidgetBuild.h"
#include "engine/Widgets.h"

#include <cmath>
#include <fmt/core.h>
#include <vector>

namespace ads {

namespace {

using engine::Color;
using engine::GameObject;
using engine::build::Box;
using engine::build::Label;
using engine::build::Node;

constexpr Color kGold = engine::build::kSheet.gold;
constexpr Color kRed = engine::build::kSheet.red;
constexpr Color kDeepRed = engine::build::kSheet.deepRed;
constexpr Color kCream = engine::build::kSheet.cream;

// Drives one showing: the clock, the animation and the outcome.
class AdPlayer final : public engine::Component {
public:
  // Shared ownership keeps the loaded video alive while it is on screen, even when the provider
  // drops its own pointer meanwhile.
  std::shared_ptr<LocalRewardVideoAd> video;
  // Steers only what the clock does in Update; a viewer who presses the skip button earlier still
  // ends the video as skipped.
  AdMode mode = AdMode::Complete;
  // OpenAdOverlay fills this and the pointers below. Update, Animate and Complete use them without
  // a null check, so they must be set before the first frame.
  engine::Image* progress = nullptr;
  engine::Text* countdown = nullptr;
  engine::Text* hint = nullptr;
  GameObject* skipButton = nullptr;
  GameObject* closeButton = nullptr;
  GameObject* picture = nullptr;
  GameObject* rays = nullptr;
  std::vector<GameObject*> sparkles;
  // True only when this overlay paused the sound itself; otherwise Release leaves the earlier
  // pause standing.
  bool pausedAudio = false;

  void Update() override {
    if (gone_) return;
    elapsed_ += engine::Time::deltaTime;
    Animate();
    if (!ended_) {
      // The steered outcomes are tested before the progress, so even one long frame that jumps
      // past the video's length ends in a skip or an error and does not reach Complete.
      if (mode == AdMode::Skip && elapsed_ >= LocalAdNetwork::kViewerSkipSeconds) return Skip();
      if (mode == AdMode::Error && elapsed_ >= LocalAdNetwork::kErrorSeconds) return Fail();
      float t = std::min(elapsed_ / LocalAdNetwork::kVideoSeconds, 1.0f);
      progress->SetFillAmount(t);
      // Rounded up, so the last second reads 1: at 4.2 s elapsed, 0.8 s remain and 1 is shown. A
      // long frame may overshoot, 6.5 s giving -1, which max holds at 0.
      int left = static_cast<int>(std::ceil(LocalAdNetwork::kVideoSeconds - elapsed_));
      countdown->SetText(fmt::format("{0} 秒", std::max(left, 0)));
      if (t >= 1) Complete();
    } else {
      int left = static_cast<int>(std::ceil(closeAt_ - elapsed_));
      hint->SetText(fmt::format("奖励已到账 · {0} 秒后关闭", std::max(left, 0)));
      if (elapsed_ >= closeAt_) Close();
    }
  }

  // Reached from the button and from Update. Once the end card is up nothing happens here, so a
  // completed video cannot also be reported as skipped.
  void Skip() {
    if (ended_ || gone_) return;
    video->Finished(AdMode::Skip);
    Dismiss();
  }
  // The button and the end card's timer both lead here; Dismiss sets gone_, so whichever comes
  // second does nothing.
  void Close() {
    if (gone_) return;
    video->Closed();
    Dismiss();
  }
  void BarClick() {
    if (!gone_) video->BarClicked();
  }

  void OnDestroy() override { Release(); }

private:
  // The outcome is reported now, not when the end card closes. closeAt_ counts from the actual
  // moment, so a late frame does not shorten the card: an end at 5.02 s closes at 8.02 s.
  void Complete() {
    ended_ = true;
    closeAt_ = elapsed_ + LocalAdNetwork::kEndCardSeconds;
    progress->SetFillAmount(1);
    countdown->SetText("已完成");
    skipButton->SetActive(false);
    closeButton->SetActive(true);
    video->Finished(AdMode::Complete);
  }
  void Fail() {
    video->Finished(AdMode::Error);
    Dismiss();
  }
  // gone_ is set first, so an update or click that still arrives is ignored. Releasing here gives
  // the sound back without waiting for OnDestroy.
  void Dismiss() {
    gone_ = true;
    Release();
    GameObject::Destroy(gameObject());
  }
  // Gives the screen and the sound back (also when the run ends with the video on screen).
  void Release() {
    // Dismiss and OnDestroy both come through here; the flag keeps the sound from being resumed
    // twice and the video from hearing OverlayGone twice.
    if (released_) return;
    released_ = true;
    if (pausedAudio) engine::AudioDevice::ResumeAll();
    if (video) video->OverlayGone();
  }
  void Animate() {
    rays->rect.SetLocalRotation(elapsed_ * 12);
    float bob = std::sin(elapsed_ * 3.0f);
    picture->rect.SetAnchoredPosition({0, -40 + bob * 24});
    picture->rect.SetLocalRotation(bob * 5);
    float breathe = 1 + 0.04f * std::sin(elapsed_ * 6.0f);
    picture->rect.SetLocalScale({breathe, breathe});
    for (size_t i = 0; i < sparkles.size(); ++i) {
      // Six sparkles sit a sixth of a turn (about 1.05 rad) apart and circle at 1.2 rad/s, one
      // round in about 5.2 s, on an ellipse around the picture's resting place at (0, -40).
      float a = elapsed_ * 1.2f + static_cast<float>(i) * 6.2831853f / static_cast<float>(sparkles.size());
      sparkles[i]->rect.SetAnchoredPosition({std::cos(a) * 330, -40 + std::sin(a) * 300});
      float s = 0.7f + 0.3f * std::sin(elapsed_ * 5 + static_cast<float>(i));
      sparkles[i]->rect.SetLocalScale({s, s});
      sparkles[i]->rect.SetLocalRotation(elapsed_ * 90);
    }
    engine::Engine::RequestFrame();
  }

  float elapsed_ = 0, closeAt_ = 0;
  // ended_ means the video was watched through and the end card is up; gone_ means the overlay is
  // dismissed. A skip or an error goes to gone_ without passing ended_.
  bool ended_ = false, gone_ = false, released_ = false;
};

} // namespace

// The player component is attached before the stage is built, so each widget it drives can be
// stored in it as soon as it is made.
void OpenAdOverlay(std::shared_ptr<LocalRewardVideoAd> video, AdMode mode) {
  // Over every screen and tip; the game underneath takes no touches while the video plays.
  auto* root = engine::build::SheetRoot(std::string(kAdOverlayName), 10000)->gameObject();
  engine::build::Backdrop(root, engine::build::kSheet.shade.WithAlpha(0.94f));

  auto* clouds = Box("Clouds", root, {0, 840}, {1080, 240}, kGold.WithAlpha(0.28f), 0);
  clouds->SetSprite(engine::Resources::LoadSprite("UI/Ads/Clouds"));

  auto* tag = Box("Tag", root, {-420, -880}, {130, 56}, {1, 1, 1, 0.18f}, 28);
  Label("Text", tag->gameObject(), {0, 0}, {130, 56}, "广告", 30, kCream);

  auto* card = Box("Card", root, {0, -40}, {900, 1240}, kGold, 56)->gameObject();
  // The face is 28 units smaller than the card both ways, which leaves a gold border of 14 units
  // on each side.
  auto* face = Box("Face", card, {0, 0}, {872, 1212}, kRed, 44)->gameObject();
  Label("Title", face, {0, -500}, {800, 90}, "福气视频", 72, kGold, true);
  Label("Subtitle", face, {0, -410}, {800, 60}, "福猫送福 · 好运连连", 40, kCream);

  auto* player = root->AddComponent<AdPlayer>();
  player->video = std::move(video);
  player->mode = mode;

  auto* stage = Node("Stage", face, {0, 0}, {872, 760});
  auto* rays = Box("Rays", stage, {0, -40}, {780, 780}, engine::build::kSheet.rays, 0);
  rays->SetSprite(engine::Resources::LoadSprite("UI/Ads/Rays"));
  player->rays = rays->gameObject();
  for (int i = 0; i < 6; ++i) {
    auto* s = Node("Sparkle", stage, {0, 0}, {64, 64});
    auto* img = s->AddComponent<engine::Image>();
    img->SetSprite(engine::Resources::LoadSprite("UI/Ads/Sparkle"));
    img->SetColor(kGold);
    img->SetRaycastTarget(false);
    player->sparkles.push_back(s);
  }
  auto* picture = Node("Picture", stage, {0, -40}, {400, 500});
  auto* pic = picture->AddComponent<engine::Image>();
  pic->SetSprite(engine::Resources::LoadSprite("UI/Ads/RedBag"));
  pic->SetPreserveAspect(true);
  pic->SetRaycastTarget(false);
  Label("Fu", picture, {0, -14}, {140, 140}, "福", 96, kDeepRed, true); // on the gold seal
  player->picture = picture;

  player->hint = Label("Hint", face, {0, 380}, {800, 60}, "观看完整视频即可领取奖励", 40, kCream);
  Box("Track", face, {0, 460}, {760, 28}, kDeepRed, 14);
  // Lies exactly over the track and is uncovered by its fill amount: after 2.5 of 5 seconds, 380
  // of the 760 units are gold.
  auto* fill = Box("Progress", face, {0, 460}, {760, 28}, kGold, 14);
  fill->SetType(engine::ImageType::Filled);
  fill->SetFillMethod(engine::FillMethod::Horizontal);
  fill->SetFillAmount(0);
  player->progress = fill;

  auto* more = engine::build::PillButton("More", face, {0, 545}, {320, 84}, "了解更多", kGold, kDeepRed, 36);
  player->Listen(more->onClick, [player] { player->BarClick(); });

  player->countdown = Label("Countdown", root, {250, -880}, {200, 56},
                            fmt::format("{0} 秒", static_cast<int>(LocalAdNetwork::kVideoSeconds)), 34, kCream);
  auto* skip = engine::build::PillButton("Skip", root, {430, -880}, {150, 64}, "跳过", engine::build::kSheet.glass, kCream, 32);
  player->Listen(skip->onClick, [player] { player->Skip(); });
  player->skipButton = skip->gameObject();
  // Takes the same place and size as the skip button. It stays inactive until Complete swaps the
  // two, so the viewer cannot close the video before its end.
  auto* close = engine::build::PillButton("Close", root, {430, -880}, {150, 64}, "关闭", kGold, kDeepRed, 32);
  player->Listen(close->onClick, [player] { player->Close(); });
  player->closeButton = close->gameObject();
  player->closeButton->SetActive(false);

  // The game's music and sounds wait while the video has the screen.
  if (!engine::AudioDevice::allPaused()) {
    engine::AudioDevice::PauseAll();
    player->pausedAudio = true;
  }
  engine::Engine::MarkDirty();
}

} // namespace ads
