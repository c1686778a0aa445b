#include "core/GameServices.h"

#include "ui/UIManager.h"

BasePanel* OpenScreen(const GameServices& services, UIPanelType type) {
  if (services.screens) return services.screens->PushPanel(type);
  return UIManager::Instance()->PushPanel(type);
}

void ShowTips(const GameServices& services, const std::string& content) {
  BasePanel* panel = OpenScreen(services, UIPanelType::TipsPanel);
  if (services.screens) services.screens->ShowTipsText(panel, content);
}
