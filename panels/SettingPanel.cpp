/*
 * Keeps the two sound switches on screen in step with the store and offers to put back a kept
 * local record. OnEnter loads both switches and decides whether the restore button is shown. A
 * click on a switch flips the field, saves it, redraws the button pair and passes the new state to
 * the game's audio. Restoring goes through a notice that describes the backup, and ConfirmRestore
 * runs only if the player agrees there.
 */
#include "panels/SettingPanel.h"

#include "core/CloudMerge.h"
#include "core/GameManager.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/ChoiceNotice.h"
#include "panels/NoticePanelsDetail.h"
#include "ui/ButtonWiring.h"

#include <fmt/format.h>

#include <ctime>
#include <string>

namespace {
constexpr const char* kPanel = "SettingPanel";

// The stored switch; on when never stored.
bool Stored(const std::string& key) { return PlayerStore::GetIntData(key, 1) == 1; }

// Local time as month-day and hour:minute, such as "03-07 18:05"; a time of 0 or less means none
// was recorded and gives a general word for "earlier".
std::string WhenKept(std::int64_t unixTime) {
  if (unixTime <= 0) return "早前";
  const std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%m-%d %H:%M", &local);
  return text;
}
} // namespace

std::string SettingPanel::DescribeBackup(const LocalBackup& backup) {
  const GameUserData& r = backup.record;
  return fmt::format("{0} 存下的本机进度\n等级 {1} · 愿望 {2} 个", WhenKept(backup.time), r.Level,
                     cloudmerge::WishCount(r));
}

void SettingPanel::Bind(engine::Binder& b) {
  b.Field("close", close);
  b.Field("audioOpen", audioOpen);
  b.Field("audioClose", audioClose);
  b.Field("BGMOpen", BGMOpen);
  b.Field("BGMClose", BGMClose);
  b.Field("restoreBtn", restoreBtn);
}

void SettingPanel::Awake() {
  BasePanel::Awake();
  game = Game::Of(*this);
  WireButton(close, this, kPanel, "close", [this] { OnExit(); });
  WireButton(audioOpen, this, kPanel, "audioOpen", [this] { OnClickAudioOpen(); });
  WireButton(audioClose, this, kPanel, "audioClose", [this] { OnClickAudioClose(); });
  WireButton(BGMOpen, this, kPanel, "BGMOpen", [this] { OnClickBGMOpen(); });
  WireButton(BGMClose, this, kPanel, "BGMClose", [this] { OnClickBGMClose(); });
  // The restore button is optional, so a template without it is left unwired.
  if (restoreBtn) WireButton(restoreBtn, this, kPanel, "restoreBtn", [this] { OnClickRestore(); });
}

void SettingPanel::OnEnter() {
  BasePanel::OnEnter();
  if (!game) return;
  isAudioOpen = Stored(StoreKeys::AudioOpen);
  UpdateAudio();
  isBGMOpen = Stored(StoreKeys::BGMOpen);
  UpdateBGM();
  UpdateRestore();
}

void SettingPanel::UpdateRestore() {
  notice_detail::Show(restoreBtn, game && game->IsWebGL() && game->HasLocalBackup());
}

// The list is fetched at the click, as the backups may have gone since the button was shown; if
// so, the button is hidden and no notice opens.
void SettingPanel::OnClickRestore() {
  if (!game) return;
  const auto backups = game->LocalBackups();
  if (backups.empty()) {
    UpdateRestore();
    return;
  }
  ChoiceNotice::Open(*game, "恢复本机进度", DescribeBackup(backups.back()), {"恢复", [this] { ConfirmRestore(); }},
                     {"再想想", nullptr});
}

// The restore can replace stored values, so both switches are read again and redrawn instead of
// keeping the fields from before. This also happens when it fails; the result only decides the
// tip.
void SettingPanel::ConfirmRestore() {
  if (!game) return;
  const bool restored = game->RestoreLocalBackup();
  UpdateRestore();
  isAudioOpen = Stored(StoreKeys::AudioOpen);
  UpdateAudio();
  isBGMOpen = Stored(StoreKeys::BGMOpen);
  UpdateBGM();
  game->ShowTips(restored ? "本机进度已恢复，刚才的进度也已备份" : "本机进度无法恢复");
}

void SettingPanel::UpdateAudio() {
  notice_detail::Show(audioOpen, isAudioOpen);
  notice_detail::Show(audioClose, !isAudioOpen);
}

void SettingPanel::UpdateBGM() {
  notice_detail::Show(BGMOpen, isBGMOpen);
  notice_detail::Show(BGMClose, !isBGMOpen);
}

// The four click handlers are named after the button pressed, not the outcome: the "open" button
// is visible while sound is on, so pressing it stores 0. The field must change before UpdateAudio,
// which draws from it.
void SettingPanel::OnClickAudioOpen() {
  if (!game) return;
  isAudioOpen = false;
  PlayerStore::SaveIntData(StoreKeys::AudioOpen, 0);
  UpdateAudio();
  game->audio.UpdateAudio(false);
}

void SettingPanel::OnClickAudioClose() {
  if (!game) return;
  isAudioOpen = true;
  PlayerStore::SaveIntData(StoreKeys::AudioOpen, 1);
  UpdateAudio();
  game->audio.UpdateAudio(true);
}

void SettingPanel::OnClickBGMOpen() {
  if (!game) return;
  isBGMOpen = false;
  PlayerStore::SaveIntData(StoreKeys::BGMOpen, 0);
  UpdateBGM();
  game->audio.UpdateBGM(false);
}

// The reverse of OnClickBGMOpen: stores 1 and starts music again.
void SettingPanel::OnClickBGMClose() {
  if (!game) return;
  isBGMOpen = true;
  PlayerStore::SaveIntData(StoreKeys::BGMOpen, 1);
  UpdateBGM();
  game->audio.UpdateBGM(true);
}
