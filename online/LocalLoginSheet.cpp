// The login sheet of the local login service: the game's name, the account on offer and two buttons.
#include "online/LocalLoginService.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/WidgetBuild.h"
#include "engine/Widgets.h"

namespace online {

namespace {

using engine::Color;
using engine::GameObject;
using engine::build::Box;
using engine::build::Label;

constexpr Color kInk{0.13f, 0.13f, 0.15f, 1};
constexpr Color kGrey{0.55f, 0.55f, 0.58f, 1};
constexpr Color kTeal{0.0f, 0.72f, 0.66f, 1};
constexpr Color kRed{0.78f, 0.06f, 0.18f, 1};

// Tells the service when the sheet leaves the scene (answered, or the end of the run).
class LoginSheet final : public engine::Component {
public:
  // Held weakly so that the sheet does not keep the service alive; when the service goes first,
  // lock() yields null and OnDestroy tells nobody.
  std::weak_ptr<LocalLoginService> service;
  void OnDestroy() override {
    if (auto s = service.lock()) s->SheetGone(gameObject());
  }
};

} // namespace

// Builds a new sheet on each call and only passes the answer on: neither button closes the sheet
// here.
GameObject* OpenLoginSheet(LocalLoginService& service, const TapPlayer& offered) {
  auto* root = GameObject::Create(std::string(kLoginSheetName));
  root->AddComponent<engine::Canvas>()->SetSortingOrder(9000);
  root->AddComponent<engine::CanvasGroup>();
  root->AddComponent<LoginSheet>()->service = service.weak_from_this();

  // The backdrop fills the whole canvas and takes the taps beside the card, so they do not reach
  // the screens underneath.
  auto* backdrop = Box("Backdrop", root, {0, 0}, {0, 0}, {0, 0, 0, 0.6f}, 0);
  backdrop->gameObject()->rect.Fill();
  backdrop->SetRaycastTarget(true);

  // Positions count from the parent's centre with y growing downwards: in a card 1080 high, -460
  // lies near the top and 450 near the bottom.
  auto* card = Box("Card", root, {0, 60}, {880, 1080}, Color::white(), 48)->gameObject();
  Label("Service", card, {0, -460}, {800, 60}, "TapTap 账号登录", 40, kGrey);
  Label("GameName", card, {0, -370}, {800, 100}, "福猫祈福", 76, kRed, true);

  // A corner radius of half the side makes a circle. The 256 avatar inside the 280 ring leaves
  // (280 - 256) / 2 = 12 units of teal around it.
  auto* ring = Box("AvatarRing", card, {0, -140}, {280, 280}, kTeal, 140)->gameObject();
  auto* avatar = Box("Avatar", ring, {0, 0}, {256, 256}, {1.0f, 0.95f, 0.86f, 1}, 128);
  avatar->SetSprite(engine::Resources::LoadSprite("UI/Login/Avatar"));
  avatar->SetPreserveAspect(true);

  // A player without a nickname gets an empty label, since Get answers an empty string for a
  // missing key.
  Label("Nickname", card, {0, 60}, {800, 70}, offered.Get("nickname"), 48, kInk, true);
  Label("Notice", card, {0, 150}, {760, 110}, "登录后将获取你的昵称和头像, 用于游戏内展示", 34, kGrey);

  // Both buttons capture this weak pointer, so a tap after the service is gone does nothing.
  auto self = service.weak_from_this();
  engine::build::PillButton("Confirm", card, {0, 320}, {640, 110}, "确认登录", kTeal, Color::white(), 44)
      ->onClick.AddListener([self] {
        if (auto s = self.lock()) s->AnswerLogin(true);
      });
  engine::build::PillButton("Cancel", card, {0, 450}, {640, 100}, "取消", {0.93f, 0.93f, 0.94f, 1}, kGrey, 44)
      ->onClick.AddListener([self] {
        if (auto s = self.lock()) s->AnswerLogin(false);
      });
  engine::Engine::MarkDirty();
  return root;
}

} // namespace online
