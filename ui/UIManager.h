#pragma once
// The one place that knows the screen panels: reads the panel path table, creates each panel under the
// scene's "Canvas" the first time it is asked for, and records the order in which panels were pushed.
// A plain object created on first use; a new run of the engine (Engine::Reset) drops it.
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

  static UIManager* Instance();
  // Drops the instance (a new run, tests). The panels themselves belong to the scene.
  static void ResetInstance();
  static bool HasInstance() { return _instance != nullptr; }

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
  static bool LookupPanel(std::string_view name, engine::GameObject*& object, bool& shown);

  // A panel's object is going away.
  static void ForgetPanel(BasePanel* panel);
  static void ForgetCanvas(engine::GameObject* canvas);

  ~UIManager();

private:
  UIManager();
  static inline std::unique_ptr<UIManager> _instance;

  engine::GameObject* canvasTransform = nullptr;
  std::map<UIPanelType, std::string> panelPathDict;
  std::unique_ptr<std::map<UIPanelType, BasePanel*>> panelDict;
  std::unique_ptr<std::vector<BasePanel*>> panelStack;
};
