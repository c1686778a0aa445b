#pragma once
// The headless driver's extension points, held by the engine so that any layer can add to them without
// knowing the fronts: named roots for widget names ("GamePanel"), commands of the game's own ("ad", "login")
// and the restart of a run. The driver of the headless front reads them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

enum class PanelState { None, Hidden, Shown };

struct WidgetRoot {
  GameObject* object = nullptr; // none: known, but not created yet
  bool isPanel = false;
  PanelState state = PanelState::None;
};

class DriverCommands {
public:
  // Answers true and fills `out` when `name` is a root it knows.
  using RootResolver = std::function<bool(std::string_view name, WidgetRoot& out)>;
  // A command: the words after its name; answers empty on success, else the fault.
  using CommandHandler = std::function<std::string(const std::vector<std::string>& args)>;
  // Ends the run as quitting does and starts a new one on the same data; answers empty or the fault.
  using RestartHook = std::function<std::string()>;

  static void AddRootResolver(RootResolver resolver);
  // A later registration of the same name replaces the earlier.
  static void Register(const std::string& name, CommandHandler handler);
  static void SetRestartHook(RestartHook hook);
  static void Clear();

  // The first resolver's answer, in the order they were added.
  static bool ResolveRoot(std::string_view name, WidgetRoot& out);
  // The command of that name, or none.
  static const CommandHandler* Find(const std::string& name);
  // The restart, or none.
  static const RestartHook* Restart();
};

} // namespace engine
