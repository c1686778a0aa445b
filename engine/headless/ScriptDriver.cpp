/*
 * Plays a text script of commands against the running game through a HeadlessFront. RunFile loads
 * a file for RunText, which splits each line into words and hands it to RunLine; the first status
 * other than kOk ends the run. Widget names go through ResolveRoot and ResolveWidget to an object,
 * and PrintValue turns that object into the text that print shows and expect compares. Printed
 * values go to out_, while faults, failed expectations and notes go to err_ with the script's name
 * and the line number.
 */
#include "engine/headless/ScriptDriver.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "engine/headless/HeadlessFront.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

namespace engine {

namespace {

// Reads the current values of the fields a component binds; takes nothing.
class FieldRecorder final : public Binder {
public:
  // Holds a reference to the caller's map, which must outlive the recorder.
  explicit FieldRecorder(std::map<std::string, GameObject*>& out) : out_(out) {}
  void Field(const char*, int&) override {}
  void Field(const char*, float&) override {}
  void Field(const char*, bool&) override {}
  void Field(const char*, std::string&) override {}
  void Field(const char*, Color&) override {}
  void Field(const char*, Vector2&) override {}
  void Field(const char*, std::vector<int>&) override {}
  void Field(const char*, std::vector<float>&) override {}
  void Field(const char*, std::vector<std::string>&) override {}
  // A null object is recorded too, so that ResolveWidget can tell a field that is not set from one
  // that does not exist. When a name comes twice, emplace keeps the first.
  void Field(const char* n, GameObject*& v) override { out_.emplace(n, v); }
  void Field(const char* n, std::vector<GameObject*>& v) override {
    // Each element gets its own key with its index: a list "slots" of two gives "slots[0]" and
    // "slots[1]".
    for (size_t i = 0; i < v.size(); ++i)
      out_.emplace(fmt::format("{}[{}]", n, i), v[i]);
  }
  void Field(const char*, std::shared_ptr<Sprite>&) override {}
  void Field(const char*, std::vector<std::shared_ptr<Sprite>>&) override {}
  void Field(const char*, std::shared_ptr<AudioClip>&) override {}
  void Field(const char*, std::vector<std::shared_ptr<AudioClip>>&) override {}
  void Field(const char*, std::shared_ptr<Prefab>&) override {}
  void Field(const char*, Event<>&) override {}
  using Binder::Field;

protected:
  bool Observing() const override { return true; }
  // A component reference is recorded as the object it sits on, so a script addresses it like any
  // object field.
  void ComponentValue(const char* n, Component* c) override { out_.emplace(n, c ? c->gameObject() : nullptr); }
  void ComponentListValue(const char* n, const std::vector<Component*>& list) override {
    for (size_t i = 0; i < list.size(); ++i)
      out_.emplace(fmt::format("{}[{}]", n, i), list[i] ? list[i]->gameObject() : nullptr);
  }
  void ComponentField(const char*, const std::function<bool(Component*)>&) override {}
  void ComponentListField(const char*, const std::function<bool(Component*)>&) override {}

private:
  std::map<std::string, GameObject*>& out_;
};

// Answers a view into the caller's characters, not a copy, so it is valid only as long as they
// are.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Reads one "quoted" word starting at s[i] == '"'; \" and \\ are escapes. Answers false when unterminated.
bool ReadQuoted(std::string_view s, size_t& i, std::string& out) {
  // Starts past the opening quote. On success i ends just past the closing quote, where the caller
  // goes on reading.
  for (++i; i < s.size(); ++i) {
    // A backslash before any other character is kept as it is, so \n stays two characters.
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
      out += s[++i];
    } else if (s[i] == '"') {
      ++i;
      return true;
    } else {
      out += s[i];
    }
  }
  return false;
}

// The whole word must be the number: "12x" fails because p stops before the end, and from_chars
// takes neither leading spaces nor a plus sign. For floating types it does accept "inf" and "nan",
// so callers check the range themselves.
template <class T> bool ParseNumber(std::string_view s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Three decimals at most, without trailing zeros: 0.5 goes from "0.500" to "0.5", and 10 from
// "10.000" to "10." to "10". The point stops the loop before it can eat the zero of 10. A tiny
// negative such as -0.0001 becomes "-0" and is shown as "0".
std::string FormatNumber(float v) {
  std::string s = fmt::format("{:.3f}", v);
  while (!s.empty() && s.back() == '0')
    s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string ShowKey(const std::string& key) {
  // Quotes make an empty key, or a space at either end, visible in the output.
  bool blank = key.empty() || key.front() == ' ' || key.back() == ' ';
  return blank ? "\"" + key + "\"" : key;
}

// The key is read as text first and as an integer only when there is no text. An absent key gives
// "(none)", so "expect-store KEY (none)" checks that nothing is stored.
std::string StoreValue(const std::string& key) {
  if (auto s = PlayerPrefs::GetString(key)) return *s;
  if (PlayerPrefs::HasKey(key)) return std::to_string(PlayerPrefs::GetInt(key));
  return "(none)";
}

} // namespace

// One script line, split but with its raw text kept, so that free text keeps its inner spacing.
// words and ends run in parallel and must be changed together.
struct ScriptDriver::Line {
  int number = 0;
  std::string raw;
  std::vector<std::string> words;
  std::vector<size_t> ends; // offset just past each word in raw

  // The free text after `count` words: the rest of the line, trimmed, or one quoted word unquoted.
  std::string RestAfter(size_t count) const {
    // For "type Name a  b", RestAfter(2) starts at ends[1], just past "Name", and gives "a  b"
    // with both spaces. A count beyond the words gives an empty text.
    size_t from = count == 0 ? 0 : (count <= ends.size() ? ends[count - 1] : raw.size());
    std::string_view rest = Trim(std::string_view(raw).substr(from));
    if (rest.size() >= 2 && rest.front() == '"') {
      size_t i = 0;
      std::string word;
      // Unquotes only when the closing quote ends the line: "a b" in quotes loses them, but a
      // quoted word with more text after it is returned as written.
      if (ReadQuoted(rest, i, word) && i == rest.size()) return word;
    }
    return std::string(rest);
  }
};

// Runs the component's own Bind against a recorder that assigns nothing, so the fields keep their
// values and only their names and objects are collected.
std::map<std::string, GameObject*> BoundObjects(Component& component) {
  std::map<std::string, GameObject*> out;
  FieldRecorder recorder(out);
  component.Bind(recorder);
  return out;
}

ScriptDriver::ScriptDriver(HeadlessFront& front, std::ostream& out, std::ostream& err, std::string screenshotDir)
    : front_(front), out_(out), err_(err), screenshotDir_(std::move(screenshotDir)) {}

const char* ScriptDriver::StateName(PanelState s) {
  switch (s) {
  case PanelState::Shown:
    return "shown";
  case PanelState::Hidden:
    return "hidden";
  case PanelState::None:
    break;
  }
  return "none";
}

// The order decides what a script sees when an object has several widgets: an input field's text
// comes before a Text, and a filled image's amount before the active state. An image of type
// Simple falls through to "active" or "inactive".
std::string ScriptDriver::ValueOf(const GameObject* o) {
  if (!o) return "none";
  if (auto* field = o->GetComponent<InputField>()) return field->text();
  if (auto* text = o->GetComponent<Text>()) return text->text();
  if (auto* image = o->GetComponent<Image>(); image && image->type() == ImageType::Filled)
    return FormatNumber(image->fillAmount());
  return o->activeInHierarchy() ? "active" : "inactive";
}

// Names known to DriverCommands come first, so they win over a scene root of the same name. A
// plain scene object is marked as no panel, which makes PrintValue show its value rather than a
// panel state.
bool ScriptDriver::ResolveRoot(std::string_view name, WidgetRoot& out) const {
  if (DriverCommands::ResolveRoot(name, out)) return true;
  if (GameObject* o = Engine::Get().FindRoot(name)) {
    out = WidgetRoot{o, false, PanelState::None};
    return true;
  }
  return false;
}

// Takes "Root", "Root.field", "Root/path" or "Root.field/path". For "Shop.items[1]/Icon" the root
// is "Shop", the field "items[1]" and the remaining path "Icon". On failure it answers null and,
// if error is given, says which part was not found.
GameObject* ScriptDriver::ResolveWidget(std::string_view name, std::string* error) const {
  auto fail = [&](std::string message) -> GameObject* {
    if (error) *error = std::move(message);
    return nullptr;
  };
  // Without a separator cut is npos, and substr then takes the whole name as the root.
  size_t cut = name.find_first_of("./");
  std::string_view rootName = name.substr(0, cut);
  WidgetRoot root;
  if (rootName.empty() || !ResolveRoot(rootName, root))
    return fail(fmt::format("unknown widget \"{}\": no panel or scene object is named \"{}\"", name, rootName));
  if (!root.object) return fail(fmt::format("unknown widget \"{}\": {} is not created yet", name, rootName));
  if (cut == std::string_view::npos) return root.object;

  GameObject* object = root.object;
  std::string_view rest = name.substr(cut + 1);
  std::string shown(rootName);
  if (name[cut] == '.') {
    size_t slash = rest.find('/');
    std::string field(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    std::map<std::string, GameObject*> fields;
    for (auto& c : root.object->components())
      fields.merge(BoundObjects(*c));
    // A bound field goes before a child of the same name. One that is bound but null is an error
    // and does not fall back to the child.
    if (auto it = fields.find(field); it != fields.end()) {
      if (!it->second) return fail(fmt::format("unknown widget \"{}\": {}.{} is not set", name, rootName, field));
      object = it->second;
    } else if (GameObject* child = root.object->Find(field)) {
      object = child;
    } else {
      return fail(fmt::format("unknown widget \"{}\": {} has no field or child \"{}\"", name, rootName, field));
    }
    shown += "." + field;
  }
  if (!rest.empty()) {
    GameObject* child = object->Find(rest);
    if (!child) return fail(fmt::format("unknown widget \"{}\": {} has no child \"{}\"", name, shown, rest));
    object = child;
  }
  return object;
}

// The bare name of a panel gives its state, "none" while it has no object; any other name gives
// the value of its object. An empty answer can be a real value, such as an empty text, so callers
// must test the error and not the result.
std::string ScriptDriver::PrintValue(std::string_view widget, std::string* error) const {
  if (widget.find_first_of("./") == std::string_view::npos) {
    WidgetRoot root;
    if (ResolveRoot(widget, root) && root.isPanel) return StateName(root.object ? root.state : PanelState::None);
  }
  GameObject* o = ResolveWidget(widget, error);
  return o ? ValueOf(o) : std::string();
}

// Returns the status along with writing the message, so a caller can report and stop in one return
// statement.
int ScriptDriver::Fault(const Line& line, const std::string& message) {
  err_ << scriptName_ << ":" << line.number << ": " << message << "\n    " << Trim(line.raw) << std::endl;
  return kScriptError;
}

bool ScriptDriver::ReadScript(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  text = s.str();
  // An empty file still counts as read: the copy then fails only on s, not on in, and the script
  // is simply empty.
  return !in.bad();
}

int ScriptDriver::RunFile(const std::string& path) {
  std::string text;
  if (!ReadScript(path, text)) {
    err_ << "cannot read the script " << path << std::endl;
    return kScriptError;
  }
  return RunText(text, path);
}

// A quit does not end the loop: later lines are still split and checked, but skipped until a
// restart.
int ScriptDriver::RunText(std::string_view text, const std::string& name) {
  scriptName_ = name;
  int number = 0;
  bool quit = false;
  int quitLine = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    Line line;
    // Blank and comment lines are counted too, so the number matches the one in an editor.
    line.number = ++number;
    line.raw = std::string(text.substr(0, nl));
    if (!line.raw.empty() && line.raw.back() == '\r') line.raw.pop_back();
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);

    std::string_view s = line.raw;
    size_t i = 0;
    bool bad = false;
    while (true) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
      // A '#' starts a comment only where a word could begin; "a#b" is one word.
      if (i >= s.size() || s[i] == '#') break;
      std::string word;
      if (s[i] == '"') {
        // A quoted word ends at its closing quote even when no space follows, so the next
        // character starts a new word.
        if (!ReadQuoted(s, i, word)) {
          bad = true;
          break;
        }
      } else {
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
          word += s[i++];
      }
      line.words.push_back(std::move(word));
      line.ends.push_back(i);
    }
    // Splitting comes before the flavour and quit checks, so an open quote is a fault even on a
    // line that would be skipped.
    if (bad) return Fault(line, "a quote is not closed");
    if (line.words.empty()) continue;
    // "@host ..." and "@device ...": a line of one flavour only, so that one script plays both.
    if (line.words[0].size() > 1 && line.words[0][0] == '@') {
      const std::string flavour = line.words[0].substr(1);
      if (flavour != "device" && flavour != "host") return Fault(line, "a line's flavour is @device or @host");
      if (line.words.size() == 1) return Fault(line, "a command follows the flavour");
      if (flavour != Application::platform()) continue;
      line.words.erase(line.words.begin());
      // The remaining offsets still count from the start of raw, flavour included, so RestAfter
      // finds the free text without any shift.
      line.ends.erase(line.ends.begin());
    }

    if (quit && line.words[0] != "restart") continue; // nothing runs in a run that has ended
    // With quit set only a restart gets this far, and it begins a new run.
    quit = false;
    int status = RunLine(line);
    if (status != kOk) return status;
    // Asked after every line, as any command that runs frames may let the game quit.
    if (Engine::Get().quitRequested()) {
      quit = true;
      quitLine = line.number;
    }
  }
  // A quit that no restart followed is only noted on err_; the script still ends with kOk.
  if (quit) err_ << scriptName_ << ":" << quitLine << ": the game quit; the lines after it did not run" << std::endl;
  return kOk;
}

// Needs at least one word, which RunText ensures by skipping empty lines. The built-in commands
// are tested before DriverCommands::Find, so a registered command cannot replace one of them.
int ScriptDriver::RunLine(const Line& line) {
  const auto& w = line.words;
  const std::string& cmd = w[0];
  // Counts the words after the command: "tap-at 10 20" has three words and passes args(2).
  auto args = [&](size_t n) { return w.size() == n + 1; };
  auto usage = [&](std::string_view form) { return Fault(line, fmt::format("usage: {}", form)); };
  std::string error;

  if (cmd == "frames") {
    int n = 0;
    if (!args(1) || !ParseNumber(w[1], n) || n < 0 || n > maxFrames)
      return usage(fmt::format("frames N (a whole number of frames from 0 to {})", maxFrames));
    front_.RunFrames(n);
  } else if (cmd == "wait") {
    double seconds = 0;
    // NaN compares false with everything: only a finite number within the bound passes.
    if (!args(1) || !ParseNumber(w[1], seconds) || !(seconds >= 0 && seconds <= maxSeconds))
      return usage(fmt::format("wait SECONDS (from 0 to {} seconds of game time)", maxSeconds));
    front_.RunSeconds(seconds);
  } else if (cmd == "tap") {
    if (!args(1)) return usage("tap WIDGET");
    GameObject* o = ResolveWidget(w[1], &error);
    if (!o) return Fault(line, error);
    if (!o->activeInHierarchy())
      err_ << scriptName_ << ":" << line.number << ": note: " << w[1] << " is inactive; the tap lands on what is there"
           << std::endl;
    front_.PointerTap(WidgetCenter(o));
  } else if (cmd == "tap-if-shown") {
    // For what shows only sometimes (a notice that depends on what the cloud brought): a panel not created
    // yet is not shown; a name that no panel or object has is still a fault.
    if (!args(1)) return usage("tap-if-shown WIDGET");
    WidgetRoot root;
    if (ResolveRoot(w[1].substr(0, w[1].find_first_of("./")), root) && root.isPanel && !root.object) return kOk;
    GameObject* o = ResolveWidget(w[1], &error);
    if (!o) return Fault(line, error);
    // An inactive object is passed over in silence and the line still succeeds, unlike tap, which
    // notes it and taps anyway.
    if (o->activeInHierarchy()) front_.PointerTap(WidgetCenter(o));
  } else if (cmd == "tap-at") {
    float x = 0, y = 0;
    // The finite check is needed because ParseNumber lets "inf" and "nan" through.
    if (!args(2) || !ParseNumber(w[1], x) || !ParseNumber(w[2], y) || !std::isfinite(x) || !std::isfinite(y))
      return usage("tap-at X Y (canvas units)");
    front_.PointerTap({x, y});
  } else if (cmd == "type") {
    if (w.size() < 2) return usage("type WIDGET TEXT");
    GameObject* o = ResolveWidget(w[1], &error);
    if (!o) return Fault(line, error);
    auto* field = o->GetComponent<InputField>();
    // The name may also be that of an object that merely contains the field.
    if (!field) field = o->GetComponentInChildren<InputField>();
    if (!field) return Fault(line, fmt::format("{} is not an input field", w[1]));
    // Focus has to come first, since TypeText sends its text to whichever field is focused.
    field->ActivateInputField();
    front_.TypeText(line.RestAfter(2));
  } else if (cmd == "print") {
    if (!args(1)) return usage("print WIDGET or print PANEL");
    std::string value = PrintValue(w[1], &error);
    if (!error.empty()) return Fault(line, error);
    out_ << w[1] << " = " << value << std::endl;
  } else if (cmd == "expect") {
    if (w.size() < 2) return usage("expect WIDGET VALUE");
    std::string value = PrintValue(w[1], &error);
    if (!error.empty()) return Fault(line, error);
    // With no value given the wanted text is empty, so "expect WIDGET" passes when the widget's
    // text is empty.
    std::string wanted = line.RestAfter(2);
    if (value != wanted) {
      err_ << scriptName_ << ":" << line.number << ": expect failed: " << w[1] << " is \"" << value << "\", expected \""
           << wanted << "\"" << std::endl;
      // A status apart from kScriptError, so a wrong value can be told from a script that could
      // not be carried out. Both end the run.
      return kExpectFailed;
    }
  } else if (cmd == "store" || cmd == "expect-store" || cmd == "store-set") {
    if (w.size() < 2) return usage("store KEY | store-set KEY int|text VALUE | expect-store KEY VALUE");
    if (!PlayerPrefs::isOpen()) return Fault(line, "the player store is not open");
    const std::string& key = w[1];
    if (cmd == "store") {
      if (!args(1)) return usage("store KEY");
      out_ << ShowKey(key) << " = " << StoreValue(key) << std::endl;
    } else if (cmd == "expect-store") {
      std::string value = StoreValue(key), wanted = line.RestAfter(2);
      if (value != wanted) {
        err_ << scriptName_ << ":" << line.number << ": expect failed: store " << ShowKey(key) << " is \"" << value
             << "\", expected \"" << wanted << "\"" << std::endl;
        return kExpectFailed;
      }
    } else {
      int v = 0;
      if (w.size() >= 3 && w[2] == "int") {
        if (!args(3) || !ParseNumber(w[3], v)) return usage("store-set KEY int VALUE (a whole number)");
        PlayerPrefs::SetInt(key, v);
      } else if (w.size() >= 3 && w[2] == "text") {
        // Everything after the word "text" is the value, inner spaces included; with nothing there
        // an empty string is stored.
        PlayerPrefs::SetString(key, line.RestAfter(3));
      } else {
        return usage("store-set KEY int VALUE or store-set KEY text VALUE");
      }
    }
  } else if (cmd == "screenshot") {
    if (!args(1)) return usage("screenshot FILE");
    std::filesystem::path file(w[1]);
    // An absolute path is used as given; only a relative one goes under screenshotDir_.
    if (file.is_relative()) file = std::filesystem::path(screenshotDir_) / file;
    std::error_code ec;
    // The error code keeps this from throwing and is not looked at: a folder that could not be
    // made shows up as the failed write below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!front_.Screenshot(file.string()))
      return Fault(line, fmt::format("cannot write the screenshot {}", file.string()));
  } else if (cmd == "restart") {
    if (!args(0)) return usage("restart");
    const auto* restart = DriverCommands::Restart();
    if (!restart) return Fault(line, "restart is not available in this program");
    // An empty string means success, here and for the registered commands below.
    if (std::string e = (*restart)(); !e.empty()) return Fault(line, "restart failed: " + e);
  } else if (const auto* command = DriverCommands::Find(cmd)) {
    // The command receives its arguments without its own name: "cmd a b" passes {"a", "b"}.
    std::string e = (*command)(std::vector<std::string>(w.begin() + 1, w.end()));
    if (!e.empty()) return Fault(line, e);
  } else if (cmd == "ad" || cmd == "login" || cmd == "anti-addiction") {
    // Reached only when Find had no such command, so these known names get a more helpful message
    // than "unknown command".
    return Fault(line, fmt::format("command \"{}\" is not available: the game has not wired its local service", cmd));
  } else {
    return Fault(line, fmt::format("unknown command \"{}\"", cmd));
  }
  return kOk;
}

} // namespace engine
