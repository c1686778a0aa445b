/*
 * Builds a brief celebration under a given widget and leaves it to run and remove itself.
 * Celebrate creates a holder node, hangs coins or a lantern and a text label on it, and gives
 * these pieces a Flight component. Flight then works frame by frame: it moves and scales its
 * object along an eased curve, fades it near the end and destroys it when its time is up. Nothing
 * is handed back to the caller, so the holder carries a Flight too, as the timer that clears the
 * group.
 */
#include "panels/RewardFx.h"

#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Time.h"
#include "engine/WidgetBuild.h"
#include "engine/Widgets.h"
#include "panels/Sfx.h"

#include <algorithm>
#include <cmath>

namespace rewardfx {

namespace {

using engine::GameObject;
using engine::Vector2;

// Moves its object from where it was made by `travel` over its life, fading in the last part, then goes.
class Flight final : public engine::Component {
public:
  Vector2 travel;
  float life = 1.0f, delay = 0, grow = 0;
  void Start() override {
    home_ = rect().anchoredPosition();
    group_ = gameObject()->AddComponent<engine::CanvasGroup>();
    // Stepping once here makes a delayed piece invisible before its first Update; the group must
    // exist by then.
    Step();
  }
  void Update() override {
    t_ += engine::Time::deltaTime;
    Step();
    if (t_ >= delay + life)
      GameObject::Destroy(gameObject());
    else
      engine::Engine::RequestFrame();
  }

private:
  void Step() {
    const float k = std::clamp((t_ - delay) / life, 0.0f, 1.0f);
    const float e = engine::EvaluateEase(engine::TweenEase::OutCubic, k);
    rect().SetAnchoredPosition({home_.x + travel.x * e, home_.y + travel.y * e});
    const float s = 1 + grow * e;
    rect().SetLocalScale({s, s});
    // Invisible until the delay is over, opaque for the first 65% of the flight, then fading to
    // nothing: at k = 0.825 alpha is 1 - 0.175 / 0.35 = 0.5.
    if (group_) group_->SetAlpha(t_ < delay ? 0.0f : k < 0.65f ? 1.0f : 1.0f - (k - 0.65f) / 0.35f);
  }
  Vector2 home_;
  float t_ = 0;
  engine::CanvasGroup* group_ = nullptr;
};

engine::Image* Picture(const char* name, GameObject* parent, Vector2 pos, Vector2 size, const char* sprite) {
  auto* img = engine::build::Box(name, parent, pos, size, engine::Color::white(), 0);
  img->SetSprite(engine::Resources::LoadSprite(sprite));
  img->SetPreserveAspect(true);
  return img;
}

} // namespace

void Celebrate(GameObject* anchor, const std::string& text, Burst burst, std::string_view sound) {
  if (!anchor) return;
  auto* root = engine::build::Node("Celebration", anchor, {0, 0}, {10, 10});
  if (burst == Burst::Coins) {
    for (int i = 0; i < 8; ++i) {
      // Fans the coins out around straight up (negative y): i = 0 gives about -3.04 rad, nearly
      // left, and i = 7 about -0.10 rad, nearly right. The radius cycles through 170, 210 and 250.
      const float a = -1.5708f + (static_cast<float>(i) - 3.5f) * 0.42f;
      const float r = 170.0f + static_cast<float>(i % 3) * 40.0f;
      auto* coin = Picture("Coin", root, {0, 0}, {64, 64}, "Sprites/UI/coin")->gameObject()->AddComponent<Flight>();
      coin->travel = {std::cos(a) * r, std::sin(a) * r * 0.8f};
      coin->life = 0.7f;
      coin->delay = 0.03f * static_cast<float>(i);
    }
  } else {
    auto* lantern =
        Picture("Lantern", root, {0, -40}, {150, 210}, "Sprites/UI/lantern")->gameObject()->AddComponent<Flight>();
    lantern->travel = {0, -620};
    lantern->life = 1.8f;
    lantern->grow = -0.35f;
  }
  auto* label = engine::build::Label("Text", root, {0, -60}, {900, 110}, text, 60, {1.0f, 0.95f, 0.72f, 1}, true);
  label->SetOutline({0.64f, 0.09f, 0.06f, 1}, 5);
  auto* rise = label->gameObject()->AddComponent<Flight>();
  rise->travel = {0, -180};
  rise->life = 1.6f;
  // The holder goes with the last of its pieces.
  root->AddComponent<Flight>()->life = burst == Burst::Lantern ? 1.9f : 1.7f;
  if (!sound.empty()) sfx::Play(root, sound);
  engine::Engine::MarkDirty();
}

} // namespace rewardfx
