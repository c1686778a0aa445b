#include "panels/CopyJoyPanel.h"

#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Countdown.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/GamePanel.h"
#include "ui/ButtonWiring.h"
#include "ui/Extensions.h"
#include "ui/UIManager.h"

#include <string>

using engine::Debug;

namespace {

constexpr int kShareConst = 5; // the constant with the gift's points and the screen's text

} // namespace

void CopyJoyPanel::Bind(engine::Binder& b) {
  b.Field("closeBtn", closeBtn);
  b.Field("shareBtn", shareBtn);
  b.Field("content", content);
  b.Field("redBagCnt", redBagCnt);
  b.Field("countdown", countdown);
  b.Field("shareTxt", shareTxt);
}

void CopyJoyPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
}

void CopyJoyPanel::Start() {
  WireButton(closeBtn, this, "CopyJoyPanel", "closeBtn", [this] { OnExit(); });
  WireButton(shareBtn, this, "CopyJoyPanel", "shareBtn", [this] { OnShare(); });
  if (auto cfg = ConfigLoader::GetConfig<ConstConfig>(kShareConst)) {
    point = static_cast<int>(cfg->value);
    std::string text = cfg->stringVal;
    const std::string points = std::to_string(point);
    for (size_t at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at + points.size()))
      text.replace(at, 3, points);
    if (content) content->SetText(text);
  }
  UpdateWishCnt();
  ShowTaken(leftTime > 0);
}

void CopyJoyPanel::ShowTaken(bool taken) {
  if (shareTxt) shareTxt->SetText(taken ? "1/1" : "0/1");
  // The button looks spent while it would do nothing.
  if (auto* image = shareBtn ? shareBtn->GetComponent<engine::Image>() : nullptr) image->SetGrey(taken);
}

void CopyJoyPanel::OnEnter() {
  BasePanel::OnEnter();
  Countdown();
}

void CopyJoyPanel::OnExit() { BasePanel::OnExit(); }

void CopyJoyPanel::UpdateWishCnt() {
  if (redBagCnt) redBagCnt->SetText(std::to_string(PlayerStore::GetIntData(StoreKeys::RedBagWish, 0)));
}

void CopyJoyPanel::Countdown() {
  const int start = PlayerStore::GetIntData(StoreKeys::ShareCDStartTime, 0);
  if (start == 0) {
    if (countdown) countdown->StopCountdown();
    return;
  }
  const auto elapsed = NowOf(game) - GameManager::StampToDateTime(std::to_string(start));
  leftTime = kWaitSeconds - static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
  // The stored time may have changed since the text was last set (a cloud restore): the text follows the
  // wait as computed now. A wait already over is shown as such when the countdown completes.
  if (leftTime > 0) ShowTaken(true);
  if (!countdown) {
    Debug::LogError("CopyJoyPanel: countdown 未设置");
    return;
  }
  countdown->CountdownFrom = static_cast<float>(leftTime);
  engine::ListenerKey key{this, "OnCountdownComplete"};
  countdown->onComplete.RemoveListener(key);
  countdown->onComplete.AddListener(key, [this] { OnCountdownComplete(); });
  Extensions::SetActive(countdown->gameObject(), true);
  countdown->Restart();
  countdown->StartCountdown();
}

void CopyJoyPanel::OnCountdownComplete() {
  ShowTaken(false);
  if (countdown) {
    countdown->StopCountdown();
    Extensions::SetActive(countdown->gameObject(), false);
  }
  leftTime = 0;
}

void CopyJoyPanel::OnShare() {
  if (leftTime > 0) return;
  if (!game) {
    Debug::LogError("CopyJoyPanel: 没有 GameManager");
    return;
  }
  {
    // The gift and the start of its wait are one store operation: no kill can let it be taken twice.
    engine::PlayerPrefsScope scope;
    game->progression.AddBlessingCnt(point);
    PlayerStore::SaveIntData(StoreKeys::ShareCDStartTime,
                             static_cast<int>(GameManager::ConvertToUnixOfTime(NowOf(game))));
  }
  if (auto* main = GamePanel::Existing(Game::ScreensOf(*this))) main->UpdateUI();
  OnExit();
  // The wait as stored: a gift that could not be saved is still there to take.
  Countdown();
  // Shared joy is shared with friends where there is a host to share through.
  if (game->IsWebGL()) game->OnShareClick();
}
