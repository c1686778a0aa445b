/*
 * Enters the notice screens and the privacy notice in the component registry under text names,
 * together with the methods that can be bound as "Type.Method". It also holds the show helper that
 * the privacy notice uses for its arrows.
 */
#include "panels/NoticePanels.h"

#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/NoticePanelsDetail.h"
#include "panels/Privacy.h"
#include "panels/ReadyPanel.h"
#include "panels/ResetPanel.h"
#include "panels/SettingPanel.h"
#include "panels/TipsPanel.h"
#include "ui/UIComponents.h"

namespace notice_detail {

// Switches the object that carries the button, not just the button component; a null button is
// skipped.
void Show(engine::Button* button, bool shown) {
  if (button) button->gameObject()->SetActive(shown);
}

} // namespace notice_detail

void RegisterNoticePanels() {
  using engine::ComponentRegistry;
  RegisterPanelType<SettingPanel>("SettingPanel");
  // The text is the key for binding, so renaming the C++ method leaves it as it is, and changing
  // the text breaks whatever is bound to it.
  ComponentRegistry::RegisterMethod<SettingPanel>("SettingPanel.OnClickAudioOpen", &SettingPanel::OnClickAudioOpen);
  ComponentRegistry::RegisterMethod<SettingPanel>("SettingPanel.OnClickAudioClose", &SettingPanel::OnClickAudioClose);
  ComponentRegistry::RegisterMethod<SettingPanel>("SettingPanel.OnClickBGMOpen", &SettingPanel::OnClickBGMOpen);
  ComponentRegistry::RegisterMethod<SettingPanel>("SettingPanel.OnClickBGMClose", &SettingPanel::OnClickBGMClose);
  RegisterPanelType<ResetPanel>("ResetPanel");
  ComponentRegistry::RegisterMethod<ResetPanel>("ResetPanel.OnAd", &ResetPanel::OnAd);
  RegisterPanelType<ReadyPanel>("ReadyPanel");
  RegisterPanelType<TipsPanel>("TipsPanel");
  // Not a BasePanel, so it is registered as a plain component instead of a panel type.
  ComponentRegistry::Register<Privacy>("Privacy");
  ComponentRegistry::RegisterMethod<Privacy>("Privacy.Agreement", &Privacy::Agreement);
  ComponentRegistry::RegisterMethod<Privacy>("Privacy.Refuse", &Privacy::Refuse);
  ComponentRegistry::RegisterMethod<Privacy>("Privacy.NextPage", &Privacy::NextPage);
  ComponentRegistry::RegisterMethod<Privacy>("Privacy.PrevPage", &Privacy::PrevPage);
}
