#pragma once
// Two switches, sound effects and music; each shows one of its two buttons. The stored values are the truth:
// the screen reads them on every entry, stores every change and applies it through the game manager at once.
#include "core/GameManager.h"
#include "ui/BasePanel.h"

#include <string>

namespace engine {
class Button;
}

class SettingPanel : public BasePanel {
public:
  engine::Button* close = nullptr;
  engine::Button* audioOpen = nullptr;  // shown while sound effects are on; turns them off
  engine::Button* audioClose = nullptr; // shown while sound effects are off; turns them on
  engine::Button* BGMOpen = nullptr;    // shown while music is on; turns it off
  engine::Button* BGMClose = nullptr;   // shown while music is off; turns it on
  // Host flavour: shown while a local record replaced by a cloud sync is kept; asks, saying what the newest
  // backup holds, then puts it back.
  engine::Button* restoreBtn = nullptr;
  bool isAudioOpen = true;
  bool isBGMOpen = true;
  Game* game = nullptr;

  const char* TypeName() const override { return "SettingPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void OnEnter() override;

  void UpdateAudio();
  void UpdateBGM();
  void OnClickAudioOpen();
  void OnClickAudioClose();
  void OnClickBGMOpen();
  void OnClickBGMClose();
  void OnClickRestore();
  void ConfirmRestore();
  // What a backup holds, as the confirm step says it.
  static std::string DescribeBackup(const LocalBackup& backup);
  void UpdateRestore();
};
