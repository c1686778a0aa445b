/*
 * Shows the stored wishes one to a page on a card and saves a picture of that card. OnEnter
 * reloads the list from the store and returns to the first page; the page handlers then move
 * curInd and redraw through UpdatePageTxt and ShowWish. The background index is separate and
 * survives a new entry: ShowBackground brings it into range in Awake, and OnRefresh and OnShare
 * index with it afterwards. OnShare hides the background button and raises capturing_, and either
 * the capture's callback or the wait in Update undoes both.
 */
#include "panels/WishListPanel.h"

#include "config/Util.h"
#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Time.h"
#include "engine/Widgets.h"
#include "panels/Sfx.h"
#include "panels/WishPanel.h"
#include "ui/ButtonWiring.h"
#include "ui/Extensions.h"

#include <fmt/format.h>

#include <algorithm>

using engine::Debug;

namespace {

void Show(engine::Button* button, bool shown) {
  if (button) Extensions::SetActive(button->gameObject(), shown);
}

} // namespace

void WishListPanel::Bind(engine::Binder& b) {
  b.Field("PageTxt", PageTxt);
  b.Field("leftPageBtn", leftPageBtn);
  b.Field("rightPageBtn", rightPageBtn);
  b.Field("wishContent", wishContent);
  b.Field("closeBtn", closeBtn);
  b.Field("userIcon", userIcon);
  b.Field("userName", userName);
  b.Field("refreshBtn", refreshBtn);
  b.Field("shareBtn", shareBtn);
  b.Field("wishDayTxt", wishDayTxt);
  b.Field("icons", icons);
  b.Field("selectBgs", selectBgs);
  b.Field("emptyHint", emptyHint);
}

void WishListPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
  ShowBackground();
}

void WishListPanel::Start() {
  WireButton(closeBtn, this, "WishListPanel", "closeBtn", [this] { OnExit(); });
  WireButton(leftPageBtn, this, "WishListPanel", "leftPageBtn", sfx::PageTurn(gameObject(), [this] { OnLeftPage(); }));
  WireButton(rightPageBtn, this, "WishListPanel", "rightPageBtn",
             sfx::PageTurn(gameObject(), [this] { OnRightPage(); }));
  WireButton(refreshBtn, this, "WishListPanel", "refreshBtn", [this] { OnRefresh(); });
  WireButton(shareBtn, this, "WishListPanel", "shareBtn", [this] { OnShare(); });
}

void WishListPanel::Update() {
  // The capture finishes at the end of the frame it started in; still waiting a frame later means it
  // failed (already logged): give the player the background button back.
  if (capturing_ && engine::Time::frameCount >= captureFrame_ + 2) {
    // A capture started in frame 100 and still pending in frame 102 is given up here. Clearing the
    // flag also lets OnShare start another.
    capturing_ = false;
    Show(refreshBtn, true);
  }
}

int WishListPanel::WishDays(int firstWishDay) const {
  // The store's default of 0 means no first wish yet, which the card shows as day 000.
  if (firstWishDay < 1) return 0;
  const auto elapsed = NowOf(game) - GameManager::StampToDateTime(std::to_string(firstWishDay));
  // Whole periods of 86400 seconds count, not calendar dates: 90000 seconds after the first wish
  // gives 1 here and so day 2, while a wish made at 23:00 is still on day 1 at 01:00.
  const int64_t days = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() / 86400;
  // A clock set back before the first wish still shows the first day, not a day 0 or below.
  return static_cast<int>(std::max<int64_t>(days + 1, 1));
}

// Pads to at least three digits: 7 becomes 007, and 1000 stays as it is.
std::string WishListPanel::WishDayText(int days) { return fmt::format("祈福第{0:03}天", days); }

void WishListPanel::OnEnter() {
  BasePanel::OnEnter();
  if (game) {
    if (game->headSprite && userIcon) userIcon->SetSprite(game->headSprite);
    // The device flavour has no host nickname: the card keeps the template's greeting.
    if (userName && !game->userName.empty()) userName->SetText(game->userName);
  }
  // Read again on each entry, so wishes made since the last visit appear; a missing list counts as
  // an empty one.
  wishes = PlayerStore::GetStringListData(StoreKeys::BlessingContents).value_or(std::vector<std::string>{});
  // Cleared first, so that a failed lookup leaves null, which ShowWish and the empty case below
  // both check for.
  firstContent = nullptr;
  if (engine::GameObject* text = wishContent ? wishContent->Find("0/WishContent") : nullptr)
    firstContent = text->GetComponent<engine::Text>();
  if (!firstContent) Debug::LogError("WishListPanel: wishContent 下没有 0/WishContent");
  if (!wishes.empty()) {
    totalPageCnt = static_cast<int>(wishes.size());
    curInd = 0;
    UpdatePageTxt();
    ShowWish();
  } else {
    totalPageCnt = 0;
    curInd = 0;
    // Written out because UpdatePageTxt adds one to curInd and would show 1/0.
    if (PageTxt) PageTxt->SetText("0/0");
    if (firstContent) firstContent->SetText("");
  }
  if (emptyHint) Extensions::SetActive(emptyHint, wishes.empty());
  const int days = WishDays(PlayerStore::GetIntData(StoreKeys::FirstWishDay, 0));
  if (wishDayTxt) wishDayTxt->SetText(WishDayText(days));
  // A picture that failed in an earlier visit must not leave the background button hidden.
  if (!capturing_) Show(refreshBtn, true);
}

void WishListPanel::UpdatePageTxt() {
  if (PageTxt) PageTxt->SetText(Util::StringBuilder(curInd + 1, "/", totalPageCnt));
}

void WishListPanel::ShowWish() {
  if (firstContent && curInd >= 0 && curInd < static_cast<int>(wishes.size()))
    // A wish stored before the wish screen left out what the font cannot draw still shows no empty boxes.
    firstContent->SetText(WishPanel::DrawableOnly(wishes[static_cast<size_t>(curInd)]));
}

void WishListPanel::OnLeftPage() {
  if (totalPageCnt <= 0) return;
  curInd = std::max(0, curInd - 1);
  UpdatePageTxt();
  ShowWish();
}

void WishListPanel::OnRightPage() {
  // Without this return an empty list would set curInd to -1, the smaller of 1 and -1. On the last
  // page the limit below keeps the index where it is.
  if (totalPageCnt <= 0) return;
  curInd = std::min(curInd + 1, totalPageCnt - 1);
  UpdatePageTxt();
  ShowWish();
}

void WishListPanel::ShowBackground() {
  if (selectBgs.empty()) return;
  if (curBgInd < 0 || curBgInd >= static_cast<int>(selectBgs.size())) curBgInd = 0;
  // Goes through the whole list, so exactly the chosen background stays on whatever the prefab had
  // switched on.
  for (size_t i = 0; i < selectBgs.size(); ++i)
    if (selectBgs[i]) Extensions::SetActive(selectBgs[i], static_cast<int>(i) == curBgInd);
}

void WishListPanel::OnRefresh() {
  if (selectBgs.empty()) return;
  Extensions::SetActive(selectBgs[static_cast<size_t>(curBgInd)], false);
  ++curBgInd;
  // Wraps to the first: with three backgrounds, index 2 goes to 3 and then to 0. With a single one
  // it is switched off and on again.
  if (curBgInd > static_cast<int>(selectBgs.size()) - 1) curBgInd = 0;
  Extensions::SetActive(selectBgs[static_cast<size_t>(curBgInd)], true);
}

void WishListPanel::OnShare() {
  if (capturing_) return; // one picture at a time
  if (!game || selectBgs.empty() || !selectBgs[static_cast<size_t>(curBgInd)]) {
    Debug::LogError("WishListPanel: 没有可截图的背景");
    return;
  }
  const std::string file = engine::Application::persistentDataPath() + "/wish.png";
  Show(refreshBtn, false); // not in the picture
  // The flag and the start frame are set before the coroutine starts, so that they cannot
  // overwrite what its callback resets.
  capturing_ = true;
  captureFrame_ = engine::Time::frameCount;
  const engine::Rect area = GameManager::ScreenRectOf(selectBgs[static_cast<size_t>(curBgInd)]);
  StartCoroutine(game->CaptureByUI(
      area, file,
      [this](const std::string& path) {
        capturing_ = false;
        Show(refreshBtn, true);
        game->SaveImgToAlbum(path);
      },
      GameManager::TextureFormat::RGBA32));
}
