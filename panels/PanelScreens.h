#pragma once
// The game's screens as the core reaches them (core/GameServices.h). Each run hands its own to its game; a
// test that catches some of them derives from PanelScreens and hands over its own.
#include "core/GameServices.h"

class GamePanel;
class UIManager;

class PanelScreens : public GameScreens {
public:
  UIManager* ui = nullptr; // the run's panel manager (Game::ui)

  BasePanel* PushPanel(UIPanelType type) override;
  void ShowTipsText(BasePanel* panel, const std::string& content) override;
  void InitAwardPanel(BasePanel* panel, const std::string& title) override;
  void RefreshWishBadge() override;
  void RandomTitlesDrawn() override;
  void StoreResynced() override;
  void UserInfoChanged() override;

private:
  // The main screen while it exists.
  GamePanel* MainScreen() const;
};
