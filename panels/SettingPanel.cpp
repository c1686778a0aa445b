/*
 * Ties two stored on/off switches to a pair of buttons each and to the game manager. Entry loads
 * the flags from the store and draws the pairs; a click sets one flag, saves it, redraws its pair
 * and hands the new state to the manager. The restore action swaps in the local backup and then
 * loads and draws both switches again. The click handlers use the manager fetched in Awake and do
 * nothing without it.
 */
#include "panels/SettingPanel.h"

#include "core/GameManager.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/NoticePanelsDetail.h"
#include "ui/ButtonWiring.h"

#include <string>

namespace {
constexpr const char* kPanel = "SettingPanel";

// The stored switch; on when never stored.
bool Stored(const std::string& key) { return GameManager::GetIntData(key, 1) == 1; }
} // namespace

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
  gameMgr = GameManager::instance();
  WireButton(close, this, kPanel, "close", [this] { OnExit(); });
  WireButton(audioOpen, this, kPanel, "audioOpen", [this] { OnClickAudioOpen(); });
  WireButton(audioClose, this, kPanel, "audioClose", [this] { OnClickAudioClose(); });
  WireButton(BGMOpen, this, kPanel, "BGMOpen", [this] { OnClickBGMOpen(); });
  WireButton(BGMClose, this, kPanel, "BGMClose", [this] { OnClickBGMClose(); });
  // The restore button is optional, so it is wired only where the layout sets it.
  if (restoreBtn) WireButton(restoreBtn, this, kPanel, "restoreBtn", [this] { OnClickRestore(); });
}

void SettingPanel::OnEnter() {
  BasePanel::OnEnter();
  if (!gameMgr) return;
  // A switch never stored reads as 1 and so as on; 0, or any number but 1, reads as off. The key
  // names are members of the manager, hence the check before it.
  isAudioOpen = Stored(gameMgr->keyAudioOpen);
  UpdateAudio();
  isBGMOpen = Stored(gameMgr->keyBGMOpen);
  UpdateBGM();
  UpdateRestore();
}

void SettingPanel::UpdateRestore() {
  notice_detail::Show(restoreBtn, gameMgr && gameMgr->IsWebGL() && GameManager::HasLocalBackup());
}

void SettingPanel::OnClickRestore() {
  if (!gameMgr) return;
  const bool restored = gameMgr->RestoreLocalBackup();
  // The restore may have replaced both stored switches and changed whether a backup is left, so
  // the button and the flags are all worked out anew before the message.
  UpdateRestore();
  isAudioOpen = Stored(gameMgr->keyAudioOpen);
  UpdateAudio();
  isBGMOpen = Stored(gameMgr->keyBGMOpen);
  UpdateBGM();
  gameMgr->ShowTips(restored ? "本机进度已恢复" : "本机进度无法恢复");
}

void SettingPanel::UpdateAudio() {
  notice_detail::Show(audioOpen, isAudioOpen);
  notice_detail::Show(audioClose, !isAudioOpen);
}

void SettingPanel::UpdateBGM() {
  notice_detail::Show(BGMOpen, isBGMOpen);
  notice_detail::Show(BGMClose, !isBGMOpen);
}

void SettingPanel::OnClickAudioOpen() {
  if (!gameMgr) return;
  isAudioOpen = false;
  GameManager::SaveIntData(gameMgr->keyAudioOpen, 0);
  UpdateAudio();
  gameMgr->UpdateAudio(false);
}

void SettingPanel::OnClickAudioClose() {
  if (!gameMgr) return;
  isAudioOpen = true;
  GameManager::SaveIntData(gameMgr->keyAudioOpen, 1);
  UpdateAudio();
  gameMgr->UpdateAudio(true);
}

void SettingPanel::OnClickBGMOpen() {
  if (!gameMgr) return;
  isBGMOpen = false;
  GameManager::SaveIntData(gameMgr->keyBGMOpen, 0);
  UpdateBGM();
  gameMgr->UpdateBGM(false);
}

void SettingPanel::OnClickBGMClose() {
  if (!gameMgr) return;
  isBGMOpen = true;
  GameManager::SaveIntData(gameMgr->keyBGMOpen, 1);
  UpdateBGM();
  gameMgr->UpdateBGM(true);
}
