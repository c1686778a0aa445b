// What the player sees of our host: the consent sheet, the share sheet, the host's video and the friends'
// ranking view. They sit above every screen of the game and draw in the game's festive red and gold.
#include "host/LocalHost.h"
#include "host/WebRequests.h"

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Time.h"
#include "engine/WidgetBuild.h"
#include "engine/Widgets.h"

#include <fmt/format.h>

#include <cmath>

namespace host {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using engine::build::Box;
using engine::build::Label;
using engine::build::Node;
using engine::build::PillButton;
using engine::build::Sheet;

// Short names for the engine's shared sheet palette, so that a change of the palette reaches the
// sheets and the video alike.
constexpr Color kGold = engine::build::kSheet.gold;
constexpr Color kLightGold = engine::build::kSheet.lightGold;
constexpr Color kRed = engine::build::kSheet.red;
constexpr Color kDeepRed = engine::build::kSheet.deepRed;
constexpr Color kCream = engine::build::kSheet.cream;
constexpr Color kInk = engine::build::kSheet.ink;
constexpr Color kMuted = engine::build::kSheet.muted;
constexpr Color kQuiet = engine::build::kSheet.quietButton;

// The host hears when a sheet leaves the scene (answered, or the end of the run).
Sheet* SheetRoot(LocalHost& host, const char* name, int order) {
  // The callback holds the host weakly, because a sheet can leave the scene after the host itself
  // has gone; then nobody is told.
  return engine::build::SheetRoot(name, order, [weak = host.weak_from_this()](GameObject* root) {
    if (auto h = weak.lock()) h->SheetGone(root);
  });
}

// The game underneath takes no touches while the host has the screen.
void Backdrop(GameObject* root, float alpha) { engine::build::Backdrop(root, engine::build::kSheet.shade.WithAlpha(alpha)); }

// A sheet that rises from the bottom edge: a gold rim round a cream face, the host's name on top.
GameObject* BottomSheet(GameObject* root, float height, const std::string& caption) {
  // Positions count from the middle of the screen with y growing downwards, the lower edge being
  // 960. For a height of 760 the rim is 820 high round y 610, so it reaches from 200 to 1020: the
  // last 60 units, with the rounded lower corners (radius 56), hang below the edge and the sheet
  // seems to grow out of it.
  auto* rim = Box("Sheet", root, {0, 960 - height / 2 + 30}, {1080, height + 60}, kGold, 56)->gameObject();
  // The rim takes the touches that fall between the buttons of the sheet.
  rim->GetComponent<engine::Image>()->SetRaycastTarget(true);
  // 12 units narrower than the rim and moved 6 down, the face leaves 6 units of gold at each side
  // and 12 at the top, and none at the bottom, where it is out of sight.
  auto* face = Box("Face", rim, {0, 6}, {1068, height + 48}, kCream, 52)->gameObject();
  Box("Grip", face, {0, -(height + 48) / 2 + 34}, {120, 12}, {0.85f, 0.72f, 0.55f, 1}, 6);
  Label("Host", face, {0, -(height + 48) / 2 + 92}, {900, 50}, caption, 34, kMuted);
  return face;
}

// Corner radii of half the size turn both boxes into circles; a size of 130 gives a ring of 130
// round a picture of 114, so 8 units of gold. The inner image is returned, not the ring, for the
// caller to hand to LoadPicture.
engine::Image* Avatar(GameObject* parent, Vector2 pos, float size) {
  auto* ring = Box("AvatarRing", parent, pos, {size, size}, kGold, size / 2)->gameObject();
  auto* avatar = Box("Avatar", ring, {0, 0}, {size - 16, size - 16}, kLightGold, (size - 16) / 2);
  avatar->SetSprite(engine::Resources::LoadSprite("UI/Login/Avatar"));
  avatar->SetPreserveAspect(true);
  return avatar;
}

// The picture at the address, when it can be fetched; the placeholder stays otherwise. The image may be gone
// when the answer comes (its sheet closed), so it is looked up again by its path.
void LoadPicture(engine::Image* image, const std::string& url) {
  // Without an address no request is sent, and the placeholder is what the player sees.
  if (url.empty() || !image) return;
  const std::string path = image->gameObject()->Path();
  // A failed download is passed over in silence, since the placeholder already fills the place.
  WebRequests::GetTexture(url, [](const std::string&) {}, [path](const std::shared_ptr<WebTexture>& t) {
    const auto slash = path.find('/');
    // The first part of the path names the root and the rest is searched below it:
    // "HostShareSheet/Sheet/Face" looks for "Sheet/Face" under the root "HostShareSheet". A path
    // without a slash is the root itself.
    GameObject* root = engine::Engine::Get().FindRoot(path.substr(0, slash));
    GameObject* o = root && slash != std::string::npos ? root->Find(path.substr(slash + 1)) : root;
    if (auto* img = o ? o->GetComponent<engine::Image>() : nullptr) {
      img->SetSprite(t->sprite);
      // White replaces the colour the placeholder was drawn in, which would otherwise tint the
      // picture.
      img->SetColor(Color::white());
      for (const auto& placeholder : o->children()) placeholder->SetActive(false); // the picture replaces them
      // The answer can come long after the sheet was built and marked, so the change has to be
      // marked again.
      engine::Engine::MarkDirty();
    }
  });
}

// Plays one video: the clock, the progress, and how it ends.
class VideoPlayer final : public engine::Component {
public:
  std::weak_ptr<LocalHost> host;
  // Handed back to the host in VideoEnded, so that it knows which video ended.
  std::shared_ptr<LocalHost::VideoAd> ad;
  // Skip and Error make the video end by itself at a set second; Complete lets it run through,
  // though the player may still skip it.
  VideoMode mode = VideoMode::Complete;
  engine::Image* progress = nullptr;
  engine::Text* countdown = nullptr;
  engine::Text* hint = nullptr;
  // Skip and close sit in the same place of the bar, and just one of them is active: skip until
  // the end, close from then on.
  GameObject* skip = nullptr;
  GameObject* close = nullptr;
  GameObject* lantern = nullptr;
  GameObject* rays = nullptr;
  // True only while this player owes the game a ResumeAll, that is when it paused the audio
  // itself.
  bool pausedAudio = false;
  const char* TypeName() const override { return "HostVideoPlayer"; }

  void Update() override {
    // End has already reported the result; a frame that still arrives must not move anything or
    // report again.
    if (gone_) return;
    t_ += engine::Time::deltaTime;
    rays->rect.SetLocalRotation(t_ * 14);
    // One full swing takes about 2.6 seconds (2π / 2.4). The lantern turns by up to 6 to either
    // side, and its y goes from -60 in the middle to -50 at both extremes, because the sine is
    // taken without its sign.
    const float swing = std::sin(t_ * 2.4f);
    lantern->rect.SetLocalRotation(swing * 6);
    lantern->rect.SetAnchoredPosition({0, -60 + std::abs(swing) * 10});
    // The rays, the lantern and the clock change with time and not with input, so each frame has
    // to ask for the next one.
    engine::Engine::RequestFrame();
    // The video has been watched; the player has until closeAt_ to tap close, then it closes by
    // itself with the same result.
    if (ended_) {
      if (t_ >= closeAt_) End(VideoMode::Complete);
      return;
    }
    // Both early ends are checked before the progress, so that a video meant to stop early cannot
    // be counted as watched in the same frame.
    if (mode == VideoMode::Skip && t_ >= LocalHost::kSkipSeconds) return End(VideoMode::Skip);
    if (mode == VideoMode::Error && t_ >= LocalHost::kErrorSeconds) return End(VideoMode::Error);
    const float f = std::min(t_ / LocalHost::kVideoSeconds, 1.0f);
    progress->SetFillAmount(f);
    // Rounded up, so 2.3 seconds left read as 3 and a started second still counts. The max keeps a
    // long frame that overshoots the end from showing a negative number.
    countdown->SetText(fmt::format("{0} 秒", std::max(0, static_cast<int>(std::ceil(LocalHost::kVideoSeconds - t_)))));
    if (f >= 1) {
      // Runs once: ended_ sends later frames into the branch above. The two seconds count from
      // this frame, not from the nominal length, so a late frame does not shorten them.
      ended_ = true;
      closeAt_ = t_ + 2.0f;
      countdown->SetText("已看完");
      hint->SetText("奖励已获得，关闭即可领取");
      skip->SetActive(false);
      close->SetActive(true);
    }
  }
  // The player's own taps: skip before the end, close after it.
  void Skip() {
    // A tap that arrives when the video has already ended must not turn a watched video into a
    // skipped one.
    if (!ended_) End(VideoMode::Skip);
  }
  void Close() {
    if (ended_) End(VideoMode::Complete);
  }
  // Covers a player that goes without End, such as at the end of the run: the audio comes back,
  // but VideoEnded is not called.
  void OnDestroy() override { Release(); }

private:
  // Each way to finish comes through here, and gone_ lets only the first one report. The audio is
  // released before the host hears of the end, so whatever the host starts then finds it running.
  void End(VideoMode how) {
    if (gone_) return;
    gone_ = true;
    Release();
    GameObject::Destroy(gameObject());
    if (auto h = host.lock()) h->VideoEnded(ad, how);
  }
  // May run twice, from End and again from OnDestroy; clearing the flag makes the second call do
  // nothing. Audio that was paused before the video opened stays paused.
  void Release() {
    if (pausedAudio) engine::AudioDevice::ResumeAll();
    pausedAudio = false;
  }
  float t_ = 0, closeAt_ = 0;
  bool ended_ = false, gone_ = false;
};

} // namespace

// The buttons only pass the answer to the host and do not close the sheet here. The unnamed last
// argument is not read: the avatar comes from the host's account.
GameObject* OpenConsentSheetUI(LocalHost& host, const std::string& nickname, const std::string&) {
  Sheet* sheet = SheetRoot(host, "HostConsentSheet", 9100);
  GameObject* root = sheet->gameObject();
  Backdrop(root, 0.55f);
  auto* face = BottomSheet(root, 760, "福猫祈福 申请");
  // The upper edge of the face as seen from its middle, here -404; the rows below are placed by
  // their distance from it, so the title at top + 170 lies at -234.
  const float top = -(760 + 48) / 2.0f;
  Label("Title", face, {0, top + 170}, {940, 70}, "获取你的昵称、头像", 54, kInk, true);
  Label("Why", face, {0, top + 250}, {940, 50}, "用于排行榜、愿望卡和好友排行中展示", 34, kMuted);

  auto* card = Box("Account", face, {0, top + 400}, {940, 170}, {1.0f, 0.91f, 0.78f, 1}, 28)->gameObject();
  auto* avatar = Avatar(card, {-360, 0}, 130);
  auto& account = host.account();
  LoadPicture(avatar, host.ServiceUrl(account.avatarUrl));
  auto* name = Label("Nickname", card, {60, -22}, {640, 60}, nickname.empty() ? "福猫玩家" : nickname, 44, kInk, true);
  name->SetAlignment(engine::TextAnchor::MiddleLeft);
  auto* sub = Label("Sub", card, {60, 36}, {640, 44}, "账号的昵称与头像", 30, kMuted);
  sub->SetAlignment(engine::TextAnchor::MiddleLeft);

  // The buttons hold the host weakly, like the sheet's own callback: a tap after the host has gone
  // does nothing.
  auto self = host.weak_from_this();
  sheet->Listen(PillButton("Deny", face, {-240, top + 610}, {400, 112}, "拒绝", kQuiet, kMuted, 44)->onClick, [self] {
    if (auto h = self.lock()) h->AnswerConsent(false);
  });
  sheet->Listen(PillButton("Allow", face, {240, top + 610}, {400, 112}, "允许", kRed, kLightGold, 44)->onClick, [self] {
    if (auto h = self.lock()) h->AnswerConsent(true);
  });
  engine::Engine::MarkDirty();
  return root;
}

// Places its rows from the upper edge of the face, as the consent sheet does. The picture's
// address is used as given, without ServiceUrl, unlike the avatars'.
GameObject* OpenShareSheetUI(LocalHost& host, const std::string& title, const std::string& imageUrl,
                             const std::string& inviteCode) {
  Sheet* sheet = SheetRoot(host, "HostShareSheet", 9100);
  GameObject* root = sheet->gameObject();
  Backdrop(root, 0.55f);
  constexpr float kHeight = 1220;
  auto* face = BottomSheet(root, kHeight, "发送给朋友");
  const float top = -(kHeight + 48) / 2.0f;

  // The message as a friend will receive it: the title over the picture.
  auto* msg = Box("Message", face, {0, top + 430}, {900, 560}, kGold, 30)->gameObject();
  auto* inner = Box("Inner", msg, {0, 0}, {884, 544}, Color::white(), 24)->gameObject();
  auto* t = Label("Title", inner, {0, -212}, {820, 100}, title, 38, kInk, true);
  t->SetAlignment(engine::TextAnchor::MiddleLeft);
  auto* pic = Box("Picture", inner, {0, 60}, {820, 400}, kRed, 16);
  // Has to be a child of the picture's box: LoadPicture hides the children once the real picture
  // is in, and this character with the red box is what shows until then.
  Label("Fu", pic->gameObject(), {0, 0}, {300, 300}, "福", 220, kGold, true);
  LoadPicture(pic, imageUrl);

  Label("Invite", face, {0, top + 770}, {940, 56}, "邀请码 " + (inviteCode.empty() ? std::string("—") : inviteCode),
        44, kRed, true);
  Label("Hint", face, {0, top + 840}, {940, 44}, "分享后邀请链接会复制到剪贴板，好友打开即可互加好友", 30, kMuted);

  // A friend's code, pasted here, makes the two of you friends.
  auto* paste = Node("Paste", face, {0, top + 950}, {940, 96});
  auto* box = Box("Field", paste, {-150, 0}, {620, 96}, Color::white(), 48);
  box->SetRaycastTarget(true);
  auto* typed = Label("Text", box->gameObject(), {0, 0}, {560, 80}, "", 38, kInk);
  typed->SetAlignment(engine::TextAnchor::MiddleLeft);
  auto* hint = Label("Placeholder", box->gameObject(), {0, 0}, {560, 80}, "粘贴好友的邀请码", 36, kMuted);
  hint->SetAlignment(engine::TextAnchor::MiddleLeft);
  auto* field = box->gameObject()->AddComponent<engine::InputField>();
  field->SetCharacterLimit(32);
  auto self = host.weak_from_this();
  auto* note = Label("Note", face, {0, top + 1030}, {940, 40}, "", 30, kMuted);
  sheet->Listen(PillButton("Add", paste, {320, 0}, {280, 96}, "加好友", kGold, kDeepRed, 40)->onClick,
                [self, field, note] {
                  auto h = self.lock();
                  if (!h) return;
                  // A whole link also works.
                  const std::string code = field->text().substr(field->text().rfind('/') + 1);
                  // An empty field, or a text that ends in a slash, sends nothing and leaves the
                  // field as it is.
                  if (code.empty()) return;
                  h->TakeInvite(code);
                  note->SetText("已发送好友邀请：" + code);
                  field->SetText("");
                });

  sheet->Listen(PillButton("Cancel", face, {-240, top + 1120}, {400, 112}, "取消", kQuiet, kMuted, 44)->onClick,
                [self] {
                  if (auto h = self.lock()) h->AnswerShare(false);
                });
  sheet->Listen(PillButton("Share", face, {240, top + 1120}, {400, 112}, "分享", kRed, kLightGold, 44)->onClick,
                [self] {
                  if (auto h = self.lock()) h->AnswerShare(true);
                });
  engine::Engine::MarkDirty();
  return root;
}

GameObject* OpenFriendsOverlayUI(LocalHost& host, engine::Rect area) {
  // No Backdrop here, unlike the other three, since the game's screen round the area stays in use.
  GameObject* root = SheetRoot(host, "HostFriendsRanking", 8000)->gameObject();
  // Drawn over the game's own screen, which keeps its touches and its back key.
  root->GetComponent<engine::CanvasGroup>()->SetBlocksRaycasts(false);
  auto* body = GameObject::Create("Body", root);
  // Anchor and pivot in the same corner make area.x and area.y the position of that corner and the
  // size delta the real size, which FillFriendsOverlayUI reads back to lay out its rows.
  body->rect.SetAnchors({0, 0}, {0, 0});
  body->rect.SetPivot({0, 0});
  body->rect.SetAnchoredPosition({area.x, area.y});
  body->rect.SetSizeDelta({area.w, area.h});
  auto* bg = body->AddComponent<engine::Image>();
  bg->SetColor(kCream);
  bg->SetCornerRadius(28);
  bg->SetRaycastTarget(false);
  // Stays until FillFriendsOverlayUI finds it by the name "Status" and hides it or changes its
  // text.
  auto* status = Label("Status", body, {0, 0}, {area.w, 60}, "好友排行加载中…", 38, kMuted);
  status->gameObject()->rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  engine::Engine::MarkDirty();
  return root;
}

// The rows are shown in the order given, the place in the list being the rank, so the caller has
// to sort them. An overlay that is null or has no "Body" is left alone.
void FillFriendsOverlayUI(LocalHost& host, GameObject* overlay, const std::vector<FriendRow>& rows) {
  GameObject* body = overlay ? overlay->Find("Body") : nullptr;
  if (!body) return;
  const Vector2 size = body->rect.sizeDelta();
  if (GameObject* status = body->Find("Status")) {
    status->SetActive(rows.empty());
    if (auto* t = status->GetComponent<engine::Text>()) t->SetText("还没有好友数据，分享邀请好友一起祈福吧");
  }
  const float rowH = 132, gap = 14;
  // Rows that do not fit are left out, as nothing scrolls. A body 1000 high has (1000 - 40) / 146
  // = 6.6, so 6 rows; even a very low one gets one row.
  const int fit = std::max(1, static_cast<int>((size.y - 40) / (rowH + gap)));
  for (int i = 0; i < static_cast<int>(rows.size()) && i < fit; ++i) {
    const FriendRow& r = rows[static_cast<size_t>(i)];
    // The middle of the row, counted from the middle of the body: with a height of 1000 the first
    // lies at -500 + 20 + 66 = -414 and the second 146 lower, at -268.
    const float y = -size.y / 2 + 20 + rowH / 2 + static_cast<float>(i) * (rowH + gap);
    Color fill = r.self ? Color{1.0f, 0.88f, 0.60f, 1} : Color{1.0f, 0.94f, 0.84f, 1};
    auto* row = Box(std::to_string(i).c_str(), body, {0, y}, {size.x - 40, rowH}, fill, 22)->gameObject();
    const float left = -(size.x - 40) / 2;
    auto* rank = Label("Rank", row, {left + 60, 0}, {90, 80}, std::to_string(i + 1), i < 3 ? 56 : 44,
                       i < 3 ? kRed : kMuted, true);
    (void)rank;
    auto* avatar = Avatar(row, {left + 180, 0}, 104);
    LoadPicture(avatar, host.ServiceUrl(r.avatarUrl));
    // The label's position is its middle, so half its width of 460 is added: the text begins 250
    // from the row's left edge, clear of the avatar.
    auto* name = Label("Nickname", row, {left + 250 + 230, 0}, {460, 70}, r.nickname + (r.self ? "（我）" : ""), 40,
                       kInk, true);
    name->SetAlignment(engine::TextAnchor::MiddleLeft);
    auto* value = Label("Value", row, {(size.x - 40) / 2 - 110, 0}, {200, 70}, std::to_string(r.value), 48, kRed, true);
    value->SetAlignment(engine::TextAnchor::MiddleRight);
  }
  engine::Engine::MarkDirty();
}

GameObject* OpenVideoUI(LocalHost& host, std::shared_ptr<LocalHost::VideoAd> ad, VideoMode mode) {
  GameObject* root = SheetRoot(host, "HostVideo", 10000)->gameObject();
  Backdrop(root, 0.97f);

  // Update uses the widgets without checking for null, so all the pointers have to be set in this
  // function, before the player's first frame.
  auto* player = root->AddComponent<VideoPlayer>();
  player->host = host.weak_from_this();
  player->ad = std::move(ad);
  player->mode = mode;

  auto* bar = Box("TopBar", root, {0, -880}, {1020, 96}, {1, 1, 1, 0.10f}, 48)->gameObject();
  auto* who = Label("Caption", bar, {-250, 0}, {460, 60}, "福猫祈福 · 激励视频", 34, kLightGold);
  who->SetAlignment(engine::TextAnchor::MiddleLeft);
  player->countdown = Label("Countdown", bar, {210, 0}, {200, 60}, "5 秒", 34, kLightGold, true);
  auto* skip = PillButton("Skip", bar, {420, 0}, {150, 70}, "跳过", engine::build::kSheet.glass, kCream, 32);
  player->Listen(skip->onClick, [player] { player->Skip(); });
  player->skip = skip->gameObject();
  auto* close = PillButton("Close", bar, {420, 0}, {150, 70}, "关闭", kGold, kDeepRed, 32);
  player->Listen(close->onClick, [player] { player->Close(); });
  player->close = close->gameObject();
  // Hidden until the video has been watched, as it covers the skip button's place.
  player->close->SetActive(false);

  auto* frame = Box("Screen", root, {0, -60}, {960, 1300}, kGold, 48)->gameObject();
  auto* screen = Box("Face", frame, {0, 0}, {936, 1276}, kDeepRed, 40)->gameObject();
  Label("Title", screen, {0, -540}, {860, 100}, "新春纳福", 80, kGold, true);
  Label("Subtitle", screen, {0, -450}, {860, 56}, "看完视频，福气加倍", 40, kLightGold);
  auto* rays = Box("Rays", screen, {0, -60}, {820, 820}, engine::build::kSheet.rays, 0);
  rays->SetSprite(engine::Resources::LoadSprite("UI/Ads/Rays"));
  player->rays = rays->gameObject();
  auto* lantern = Node("Lantern", screen, {0, -60}, {420, 520});
  // A radius of half the width rounds the body's ends; the caps at -210 and 250 overlap its upper
  // and lower edges at -200 and 240.
  auto* body = Box("Body", lantern, {0, 20}, {380, 440}, kRed, 190);
  Box("CapTop", lantern, {0, -210}, {200, 50}, kGold, 12);
  Box("CapBottom", lantern, {0, 250}, {200, 50}, kGold, 12);
  Label("Fu", body->gameObject(), {0, 0}, {300, 300}, "福", 220, kGold, true);
  player->lantern = lantern;

  player->hint = Label("Hint", screen, {0, 420}, {860, 56}, "观看完整视频即可领取奖励", 40, kCream);
  Box("Track", screen, {0, 500}, {800, 30}, {0.25f, 0.02f, 0.04f, 1}, 15);
  // The same place and size as the track; the fill amount, set from 0 to 1 by Update, decides how
  // much of it is drawn.
  auto* fill = Box("Progress", screen, {0, 500}, {800, 30}, kGold, 15);
  fill->SetType(engine::ImageType::Filled);
  fill->SetFillMethod(engine::FillMethod::Horizontal);
  fill->SetFillAmount(0);
  player->progress = fill;

  // Paused only if nobody has done so already; otherwise closing the video would wake audio that
  // someone else had silenced.
  if (!engine::AudioDevice::allPaused()) {
    engine::AudioDevice::PauseAll();
    player->pausedAudio = true;
  }
  engine::Engine::MarkDirty();
  return root;
}

} // namespace host
