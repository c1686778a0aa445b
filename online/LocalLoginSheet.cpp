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

constexpr Color kInk = engine::build::kSheet.neutralInk;
constexpr Color kGrey = engine::build::kSheet.neutralMuted;
constexpr Color kTeal = engine::build::kSheet.accent;
constexpr Color kRed = engine::build::kSheet.red;

} // namespace

// Hangs the backdrop and the card under the root and the rest under the card. Larger y values lie
// lower: the service line is at -460, Cancel at 450. LocalLoginService keeps the returned root as
// sheet_, which it destroys once the login is answered.
GameObject* OpenLoginSheet(LocalLoginService& service, const TapPlayer& offered) {
  // The service hears when the sheet leaves the scene (answered, or the end of the run).
  auto* sheet = engine::build::SheetRoot(std::string(kLoginSheetName), 9000,
                                         [weak = service.weak_from_this()](GameObject* root) {
                                           // The weak reference lets the sheet outlast the
                                           // service; the notice is then dropped.
                                           if (auto s = weak.lock()) s->SheetGone(root);
                                         });
  GameObject* root = sheet->gameObject();
  engine::build::Backdrop(root, Color::black().WithAlpha(0.6f));

  auto* card = Box("Card", root, {0, 60}, {880, 1080}, Color::white(), 48)->gameObject();
  Label("Service", card, {0, -460}, {800, 60}, "TapTap 账号登录", 40, kGrey);
  Label("GameName", card, {0, -370}, {800, 100}, "福猫祈福", 76, kRed, true);

  // The avatar box is 256 wide inside a ring of 280, which leaves a teal border of 12 on each
  // side.
  auto* ring = Box("AvatarRing", card, {0, -140}, {280, 280}, kTeal, 140)->gameObject();
  auto* avatar = Box("Avatar", ring, {0, 0}, {256, 256}, engine::build::kSheet.cream, 128);
  // The picture comes from this fixed path, not from the offered player's "avatar" attribute,
  // which NewPlayer sets to the same path. A change to one has to be made to the other too.
  avatar->SetSprite(engine::Resources::LoadSprite("UI/Login/Avatar"));
  avatar->SetPreserveAspect(true);

  Label("Nickname", card, {0, 60}, {800, 70}, offered.Get("nickname"), 48, kInk, true);
  Label("Notice", card, {0, 150}, {760, 110}, "登录后将获取你的昵称和头像, 用于游戏内展示", 34, kGrey);

  auto self = service.weak_from_this();
  using engine::build::PillButton;
  // The buttons only report the choice; AnswerLogin removes the sheet and schedules the result.
  sheet->Listen(PillButton("Confirm", card, {0, 320}, {640, 110}, "确认登录", kTeal, Color::white(), 44)->onClick, [self] {
    if (auto s = self.lock()) s->AnswerLogin(true);
  });
  sheet->Listen(PillButton("Cancel", card, {0, 450}, {640, 100}, "取消", engine::build::kSheet.neutralButton, kGrey, 44)
                    ->onClick,
                [self] {
                  // False becomes kLoginCancelCode in the result, which TapTapLogin turns into a
                  // refusal.
                  if (auto s = self.lock()) s->AnswerLogin(false);
                });
  engine::Engine::MarkDirty();
  return root;
}

} // namespace online
