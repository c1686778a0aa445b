/*
 * Reaches the screens through the handed-over GameScreens; with none handed over, opening answers
 * null and a tip is dropped.
 */
#include "core/GameServices.h"

BasePanel* OpenScreen(const GameServices& services, UIPanelType type) {
  return services.screens ? services.screens->PushPanel(type) : nullptr;
}

void ShowTips(const GameServices& services, const std::string& content) {
  BasePanel* panel = OpenScreen(services, UIPanelType::TipsPanel);
  if (services.screens) services.screens->ShowTipsText(panel, content);
}
