#pragma once
// The headless game's script driver: one command a line, run against the headless front.
//
//   frames N | wait S | tap WIDGET | tap-at X Y | type WIDGET TEXT | print WIDGET | print PANEL | store KEY
//   store-set KEY int VALUE | store-set KEY text VALUE | screenshot FILE | expect WIDGET VALUE
//   expect-store KEY VALUE | restart | and the commands the game adds (ad, login, anti-addiction)
//
// A line whose first non-blank character is '#' is a comment, and so is "# ..." after the words of a command
// that takes no free text. TEXT and VALUE are the rest of the line (UTF-8), or one "quoted" word; a key with a
// blank (a trailing one included) is written in double quotes. Widgets are named "Root.field" with an optional
// child path, "GamePanel.goBtn", "BlessingPanel.content/1/Lock/Button", "Panel.list[2]". Roots are found
// through resolvers that the game registers (its panels), else among the scene's root objects; a field is
// a GameObject or component field that the root's components bind, else a child of that name.
//
// Exit statuses: 0 when every line ran, 1 when an expect failed, 2 for a script fault (unknown command or
// widget, a bad argument, a file that cannot be read or written). Values go to the output stream, faults to
// the error stream; either stops the script at its line.
#include "engine/DriverCommands.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;
class GameObject;
class HeadlessFront;

// The GameObject and component fields a component binds, by field name (component fields give their
// object). Lists give "name[0]", "name[1]", ...
std::map<std::string, GameObject*> BoundObjects(Component& component);

class ScriptDriver {
public:
  static constexpr int kOk = 0, kExpectFailed = 1, kScriptError = 2;
  // The longest "wait" and "frames" of one line: a day of game time (at 60 frames a second).
  static constexpr double kMaxSeconds = 86400;
  static constexpr int kMaxFrames = 86400 * 60;

  ScriptDriver(HeadlessFront& front, std::ostream& out, std::ostream& err, std::string screenshotDir);

  // The bounds of one "wait" and one "frames" line; a line beyond them is a script fault.
  double maxSeconds = kMaxSeconds;
  int maxFrames = kMaxFrames;

  int RunFile(const std::string& path);
  // The text of a script file; false when it cannot be read.
  static bool ReadScript(const std::string& path, std::string& text);
  int RunText(std::string_view text, const std::string& name = "script");

  // "Root.field/child" to an object; none with the fault in `error`.
  GameObject* ResolveWidget(std::string_view name, std::string* error) const;
  // What print shows for an object.
  static std::string ValueOf(const GameObject* object);
  static const char* StateName(PanelState state);

private:
  struct Line;
  int RunLine(const Line& line);
  bool ResolveRoot(std::string_view name, WidgetRoot& out) const;
  std::string PrintValue(std::string_view widget, std::string* error) const;
  int Fault(const Line& line, const std::string& message);

  HeadlessFront& front_;
  std::ostream& out_;
  std::ostream& err_;
  std::string screenshotDir_;
  std::string scriptName_;
};

} // namespace engine
