#pragma once
// The one place that knows the screen panels: reads the panel path table (on first use), creates each panel
// under the scene's "Canvas" the first time it is asked for, and records the order in which panels were
// pushed. One per run, in the run's game (core/Game.h); a panel it made tells it when it goes.
#include "ui/UIPanelInfo.h"
#include "ui/UIPanelType.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class GameObject;
}
class BasePanel;

class UIManager {
public:
  struct UIPanelTypeJson {
    std::vector<UIPanelInfo> infoList;
  };

  UIManager();
  UIManager(const UIManager&) = delete;
  UIManager& operator=(const UIManager&) = delete;

  // The scene object named "Canvas", looked up once and cached while it lives.
  engine::GameObject* CanvasTransform();

  // The panel's instance, created from its template when there is none yet. Never enters the panel.
  // Answers none (with an error line) when the panel cannot be created.
  BasePanel* GetPanel(UIPanelType panelType);
  // Pauses the top panel, enters this one and pushes it. Answers none when the panel cannot be created.
  BasePanel* PushPanel(UIPanelType panelType);
  void PopPanel();

  void ParseUIPanelTypeJson();

  // Read-only views for the driver and tests.
  BasePanel* FindPanel(UIPanelType panelType) const; // none when not created
  std::vector<BasePanel*> StackContents() const;      // bottom first
  std::optional<std::string> PathOf(UIPanelType panelType) const;

  // For tools that name panels by type (the headless driver): false when `name` is no panel type; else
  // `object` is the panel's object (none when not created) and `shown` whether it is entered and visible.
  bool LookupPanel(std::string_view name, engine::GameObject*& object, bool& shown) const;

  // A panel's object, or the canvas, is going away.
  void ForgetPanel(BasePanel* panel);
  void ForgetCanvas(engine::GameObject* canvas);

  // The panels it made and the canvas stop telling it.
  ~UIManager();

private:
  void ReadTableOnce() const;

  engine::GameObject* canvasTransform = nullptr;
  mutable bool tableRead_ = false;
  mutable std::map<UIPanelType, std::string> panelPathDict;
  std::unique_ptr<std::map<UIPanelType, BasePanel*>> panelDict;
  std::unique_ptr<std::vector<BasePanel*>> panelStack;
};
