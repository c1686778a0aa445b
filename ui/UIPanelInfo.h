#pragma once
// One row of the panel path table "UIPanelType": {"panelTypeString": "GamePanel", "path": "UI/Panels/GamePanel"}.
#include "ui/UIPanelType.h"

#include <string>
#include <vector>

struct UIPanelInfo {
  UIPanelType panelType = UIPanelType::GamePanel; // not read: set from panelTypeString
  std::string panelTypeString;
  std::string path;
};
