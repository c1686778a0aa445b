#pragma once
// Stand-ins for the services the core reaches above it (core/GameServices.h), for tests and benchmarks that
// run the manager without the game's screens: screens that open no panel, silent or recording the pushes
// and what they are told; a clock that shows the time it is set to.
#include "core/GameServices.h"

#include <string>
#include <vector>

// Screens that are not there: no panel opens, nothing is told.
struct NoScreens : GameScreens {
  BasePanel* PushPanel(UIPanelType) override { return nullptr; }
  void ShowTipsText(BasePanel*, const std::string&) override {}
  void InitAwardPanel(BasePanel*, const std::string&) override {}
  void RefreshWishBadge() override {}
  void RandomTitlesDrawn() override {}
  void StoreResynced() override {}
  void UserInfoChanged() override {}
};

struct RecordingScreens : GameScreens {
  std::vector<UIPanelType> pushed;
  int mainScreens = 0; // the pushes of the main screen
  std::vector<std::string> tips;
  std::vector<std::string> awards; // the titles handed to the award panel
  int wishBadges = 0, rowsDrawn = 0, resyncs = 0, userInfoChanges = 0;

  BasePanel* PushPanel(UIPanelType type) override {
    pushed.push_back(type);
    if (type == UIPanelType::GamePanel) ++mainScreens;
    return nullptr;
  }
  void ShowTipsText(BasePanel*, const std::string& content) override { tips.push_back(content); }
  void InitAwardPanel(BasePanel*, const std::string& title) override { awards.push_back(title); }
  void RefreshWishBadge() override { ++wishBadges; }
  void RandomTitlesDrawn() override { ++rowsDrawn; }
  void StoreResynced() override { ++resyncs; }
  void UserInfoChanged() override { ++userInfoChanges; }
};

struct FixedClock : WallClock {
  TimePoint now{};
  TimePoint Now() override { return now; }
};
