/*
 * Prepares, loads and ends runs of the game, and wraps them in a headless game that scripts can
 * drive. PrepareRun sets up the process-wide state (assets, log, settings, random seed, host) and
 * opens the player store; the caller then makes a GameRun, and LoadGame fills it with the main
 * scene. EndRun takes this down again and closes the store last. Errors travel as text, with an
 * empty string for success, while a refused template is recorded in the run's startError. Driver
 * hooks and service getters are registered once and find the current run through g_current.
 */
#include "app/boot/GameBoot.h"

#include "app/boot/HostCloud.h"

#include "ads/AdServices.h"
#include "config/ConfigLoader.h"
#include "core/CoreComponents.h"
#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Feedback.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/Widgets.h"
#include "engine/headless/ScriptDriver.h"
#include "fx/FxComponents.h"
#include "online/HostServices.h"
#include "online/OnlineServices.h"
#include "online/WXCloudTest.h"
#include "panels/BlessingPanels.h"
#include "panels/PanelScreens.h"
#include "panels/PanelsComponents.h"
#include "save/SaveComponents.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"

#include <fmt/format.h>

#include <cerrno>
#include <ostream>
#include <system_error>

namespace boot {

namespace fs = std::filesystem;
using engine::Debug;
using engine::PlayerPrefs;

namespace {

HeadlessGame* g_current = nullptr; // the headless game whose script is running (restart, echo)
// LoadGame receives only the run, so it reads the cloud test switch from this copy.
Options g_options;                 // the options of the run being prepared
// Set by RunScript for the length of a script; while it is null, echo succeeds without writing.
std::ostream* g_scriptOut = nullptr;

// Housekeeping of the player store for the whole run: deferred checkpoints when the game is quiet, durable
// writes when the player leaves (focus loss) or quits.
class StoreKeeper final : public engine::Component {
public:
  void Update() override {
    sinceIdle_ += engine::Time::deltaTime;
    if (sinceIdle_ >= 1.0) {
      // Starts again from zero instead of carrying the rest over, so the calls are at least a
      // second of game time apart: frames of 0.4 s trigger one at 1.2 s and drop the 0.2 s.
      sinceIdle_ = 0;
      PlayerPrefs::Idle(); // hands the checkpoint to the background connection; never blocks
    }
  }
  void OnApplicationFocus(bool hasFocus) override {
    if (!hasFocus) PlayerPrefs::Flush();
  }
  void OnApplicationQuit() override { PlayerPrefs::Flush(); }

private:
  double sinceIdle_ = 0;
};

// The hooks look g_current up when they are called and hold no run themselves, so one registration
// serves every later run and restart.
void RegisterDriverHooks() {
  // Panels by their type name: shown, hidden, or none while not created.
  engine::DriverCommands::AddRootResolver([](std::string_view name, engine::WidgetRoot& out) {
    engine::GameObject* object = nullptr;
    bool shown = false;
    if (!g_current || !g_current->run() || !g_current->run()->game.ui.LookupPanel(name, object, shown)) {
      // No run: the name still tells a panel type from a widget root.
      if (!ParseUIPanelType(name)) return false;
      // A lookup that failed must not leave its outputs in use: the panel is reported as None, not
      // as hidden.
      object = nullptr;
      shown = false;
    }
    out.object = object;
    out.isPanel = true;
    out.state = !object ? engine::PanelState::None : shown ? engine::PanelState::Shown : engine::PanelState::Hidden;
    return true;
  });
  engine::DriverCommands::SetRestartHook([]() -> std::string {
    if (!g_current) return "no game is running";
    return g_current->Restart();
  });
  // "key back" / "key enter": the phone's back key (Esc) and Enter, as the window front hands them on.
  engine::DriverCommands::Register("key", [](const std::vector<std::string>& words) -> std::string {
    if (words.size() != 1 || (words[0] != "back" && words[0] != "enter")) return "key: expected 'back' or 'enter'";
    if (words[0] == "back")
      engine::UIInput::Get().Back();
    else
      engine::UIInput::Get().Enter();
    return {};
  });
  // "echo TEXT": a line of its own in the output, so that a long script tells what it is doing.
  engine::DriverCommands::Register("echo", [](const std::vector<std::string>& words) -> std::string {
    if (!g_scriptOut) return {};
    // The words are joined by single blanks; without words an empty line is written.
    std::string line;
    for (const auto& w : words)
      line += (line.empty() ? "" : " ") + w;
    *g_scriptOut << line << std::endl;
    return {};
  });
}

// The templates the game cannot start without: the scene (with the privacy notice in it), the main screen and
// the tips panel. A missing or broken one refuses the start as broken tables do, instead of showing an empty
// screen.
bool Refuse(GameRun& run, const std::string& path, const char* what, const std::string& why) {
  run.game.startError = fmt::format("the template {} ({}) cannot be used: {}", path, what, why);
  Debug::LogError("界面模板有误，游戏无法开始：{0}", run.game.startError);
  // The result is fixed so that a check can end with this call; LoadGame ignores it and relies on
  // startError.
  return false;
}

// Both paths are looked up before any template is checked, and the first problem ends the check.
// The main scene is not covered here: LoadGame reports it when loading fails.
bool CheckRequiredTemplates(GameRun& run) {
  std::vector<std::pair<std::string, const char*>> required;
  for (auto [type, what] : {std::pair{UIPanelType::GamePanel, "the main screen"},
                            std::pair{UIPanelType::TipsPanel, "the tips panel"}}) {
    auto path = run.game.ui.PathOf(type);
    if (!path) {
      run.game.startError = fmt::format("the panel path table names no template for {}", what);
      Debug::LogError("{}", run.game.startError);
      return false;
    }
    required.emplace_back(*path, what);
  }
  for (const auto& [path, what] : required) {
    std::string why;
    if (!engine::CheckPrefab(path, &why)) return Refuse(run, path, what, why);
  }
  return true;
}

} // namespace

// PrepareRun calls this for each run, restarts included; the static flag lets the registrations
// happen once per process.
void RegisterAll() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::RegisterWidgetComponents();
  engine::RegisterFeedbackComponents();
  RegisterUIComponents();
  RegisterCoreComponents();
  RegisterSaveComponents();
  RegisterFxComponents();
  RegisterPanelComponents();
  RegisterBlessingPanels();
  // The services get a function instead of a pointer because each restart replaces the run. It
  // gives null while there is no run, and so do the login and host getters below.
  RegisterAdServices([]() -> AdLayer* { return g_current && g_current->run() ? &g_current->run()->ads() : nullptr; });
  RegisterOnlineServices(
      []() -> LoginLayer* { return g_current && g_current->run() ? &g_current->run()->login() : nullptr; });
  RegisterHostServices(
      []() -> host::HostPlatform* { return g_current && g_current->run() ? g_current->run()->host() : nullptr; });
  SetHostFrameRunner([] {
    if (g_current) g_current->RunFrames(1);
  });
  RegisterDriverHooks();
}

// Gives the address of the cloud service and, through key, the text that identifies it. A
// configured address is its own key; without one the embedded service in the account's data folder
// is used, and key is handed on to it.
std::shared_future<std::string> HostCloudUrl(const std::string& accountFile, std::string& key) {
  std::string url = engine::Settings::Get("cloud_url", "");
  key = url;
  if (url.empty()) return EmbeddedCloudUrl(HostDataFolder(accountFile), key);
  // A configured address needs no waiting, but callers expect a future as they get from the
  // embedded service. The value is set beforehand, and the shared state outlives this promise.
  std::promise<std::string> ready;
  ready.set_value(std::move(url));
  return ready.get_future().share();
}

// An explicit folder wins unchecked; PrepareRun tests it for the main scene. Next comes the
// default root, if it is an existing absolute folder, then the source tree's folder where the
// build defines one.
std::string AssetsDirFor(const Options& options) {
  if (!options.assetsDir.empty()) return options.assetsDir;
  std::error_code ec;
  std::string found = engine::Resources::DefaultRoot(nullptr);
  if (fs::is_directory(found, ec) && fs::path(found).is_absolute()) return found;
#ifdef BLESSING_SOURCE_ASSETS_DIR
  if (fs::is_directory(BLESSING_SOURCE_ASSETS_DIR, ec)) return BLESSING_SOURCE_ASSETS_DIR;
#endif
  // Returned even when it does not exist, so that PrepareRun's message can name the folder that
  // was tried.
  return found;
}

// Returns the reason for a failure, or an empty string with the store open. The order matters: the
// assets root and the data path must be set before the settings load, because both folders hold a
// settings file. Opening the store comes last, so a failure before that step leaves no newly
// opened store behind.
std::string PrepareRun(const Options& options, OutsideServices& outside) {
  RegisterAll();
  g_options = options;
  if (options.platform != "device" && options.platform != "host")
    return fmt::format("unknown platform \"{}\": use device or host", options.platform);
  engine::LogLevel level = engine::LogLevel::Info;
  if (!options.logLevel.empty()) {
    // Off doubles as the mark of an unknown name. The word "off" itself is let through by the text
    // comparison, while "loud" also yields Off and is refused.
    level = Debug::ParseLevel(options.logLevel, engine::LogLevel::Off);
    if (level == engine::LogLevel::Off && options.logLevel != "off")
      return fmt::format("unknown log level \"{}\": use debug, info, warning, error or off", options.logLevel);
  }
  engine::Application::SetPlatform(options.platform);

  std::error_code ec;
  const std::string assets = AssetsDirFor(options);
  if (!fs::is_regular_file(fs::path(assets) / "Scenes" / "Main.json", ec))
    return fmt::format("no game assets in {} (Scenes/Main.json is missing); give the assets folder with --assets DIR",
                       fs::absolute(assets, ec).string());
  engine::Resources::SetRoot(assets);
  // Drops what an earlier run in this process had loaded, so a restart reads the assets and tables
  // afresh.
  engine::Resources::ClearCache();
  ConfigLoader::Clear();

  const std::string data = options.dataDir.empty() ? engine::Application::DefaultDataPath() : options.dataDir;
  if (data.empty())
    return "no data directory for the player's progress: neither HOME nor XDG_DATA_HOME is set; give one with "
           "--data-dir DIR";
  engine::Application::MakePrivateDirectory(data, ec);
  // A full disk and an exhausted quota share one message. std::errc has no name for the quota
  // error, hence the raw comparison with EDQUOT.
  if (ec == std::errc::no_space_on_device || ec.value() == EDQUOT) return PlayerPrefs::DiskFullMessage(data);
  if (ec) return fmt::format("cannot create the data directory {}: {}", data, ec.message());
  engine::Application::SetPersistentDataPath(data);
  Debug::Init(data, level);
  engine::Settings::Load(); // the assets folder and the data directory both hold a settings file

  // Tests whether a seed was given, not its value, so a seed of 0 counts as well.
  if (options.seed)
    engine::Random::Seed(*options.seed);
  else
    engine::Random::SeedFromClock();

  if (options.platform == "host") {
    HostRunOptions host;
    host.cloudUrl = HostCloudUrl(options.hostAccount, host.serviceKey);
    host.accountFile = options.hostAccount;
    host.invite = options.invite;
    // The host of the previous run is moved into HostFor, and its result takes the place. A device
    // run drops the host instead.
    outside.host = HostFor(host, std::move(outside.host));
  } else {
    outside.host = nullptr;
  }

  if (PlayerPrefs::isOpen()) PlayerPrefs::Close();
  std::string error;
  // Open may fail without a text. The fallback keeps the result non-empty, since callers take an
  // empty string for success.
  if (!PlayerPrefs::Open(data, &error))
    return error.empty() ? fmt::format("cannot open the player store in {}", data) : error;
  return {};
}

// Returns an empty string on every path, refusals included; callers learn of a refused start from
// startError alone.
std::string LoadGame(GameRun& run) {
  engine::Engine::Reset();
  // A refused start is no wrong use: the run ends with the failure status and the reason (startError).
  if (!CheckRequiredTemplates(run)) return {};
  if (!engine::LoadScene("Scenes/Main", &run.game)) {
    // This text stays if the second check finds nothing to say about the scene that failed to
    // load.
    std::string why = "see the log";
    engine::CheckPrefab("Scenes/Main", &why);
    Refuse(run, "Scenes/Main", "the main scene with the privacy notice", why);
    return {};
  }
  if (!run.game.manager) {
    // Every run needs its game manager; a scene without one still starts the game.
    Debug::LogWarning("Scenes/Main has no GameManager; one is made for the run");
    engine::GameObject::Create("GameManager", nullptr, &run.game)->AddComponent<GameManager>();
  }
  if (g_options.cloudTest && engine::Application::platform() == "host") OpenCloudTestPanel(run.game);
  auto* keeper = engine::GameObject::Create("(run)");
  keeper->AddComponent<StoreKeeper>();
  engine::Engine::MarkDirty();
  return {};
}

// The order protects the player's progress: quit handlers and OnDestroy may still write, so the
// store is closed only after both. The flush stands outside the condition because a quit requested
// earlier skips ApplicationQuit here.
void EndRun() {
  engine::Engine& e = engine::Engine::Get();
  if (!e.quitRequested()) e.ApplicationQuit();
  PlayerPrefs::Flush();
  engine::Engine::Reset(); // OnDestroy runs while the store is still open
  PlayerPrefs::Close();
}

// ---- HeadlessGame ----

HeadlessGame::HeadlessGame(Options options) : options_(std::move(options)) {}

HeadlessGame::~HeadlessGame() { Stop(); }

// Without a run the reference is to a static empty string. With one it points into the run, so
// copy the text before a restart or stop.
const std::string& HeadlessGame::startError() const {
  static const std::string none;
  return run_ ? run_->game.startError : none;
}

// Each step runs only while error_ is empty. Stopping first makes a second Start a fresh one. True
// can also mean a run whose start was refused, so look at startError as well.
bool HeadlessGame::Start() {
  Stop();
  error_ = PrepareRun(options_, outside_);
  if (error_.empty() && !front_.Init(options_.width, options_.height))
    error_ = "the headless front cannot start (the log says why)";
  if (error_.empty()) {
    run_ = std::make_unique<GameRun>(options_.clock, outside_);
    error_ = LoadGame(*run_);
  }
  if (!error_.empty()) {
    // An open store tells how far the start came: if PrepareRun failed before opening it, there is
    // no run to end.
    if (PlayerPrefs::isOpen()) EndRun();
    run_.reset();
    front_.Shutdown();
    return false;
  }
  running_ = true;
  g_current = this;
  return true;
}

int HeadlessGame::RunScript(std::string_view text, std::ostream& out, std::ostream& err, std::string screenshotDir,
                            const std::string& name) {
  if (!running_) {
    err << name << ": the game is not running" << std::endl;
    return engine::ScriptDriver::kScriptError;
  }
  engine::ScriptDriver driver(front_, out, err, screenshotDir.empty() ? std::string(".") : std::move(screenshotDir));
  // Both globals are swapped for the script and put back afterwards. With game A current, a script
  // on game B makes the hooks answer for B, then for A again.
  HeadlessGame* previous = g_current;
  std::ostream* previousOut = g_scriptOut;
  g_current = this;
  g_scriptOut = &out;
  int status = driver.RunText(text, name);
  // If no game was current before, this one stays so after the script instead of leaving the hooks
  // without a game.
  g_current = previous ? previous : this;
  g_scriptOut = previousOut;
  return status;
}

int HeadlessGame::RunScriptFile(const fs::path& file, std::ostream& out, std::ostream& err, std::string screenshotDir) {
  std::string text;
  if (!engine::ScriptDriver::ReadScript(file.string(), text)) {
    err << "cannot read the script " << file.string() << std::endl;
    return engine::ScriptDriver::kScriptError;
  }
  return RunScript(text, out, err, std::move(screenshotDir), file.string());
}

void HeadlessGame::RunFrames(int n) {
  if (running_) front_.RunFrames(n);
}

// Ends the run and prepares a new one with the same options. The front end and outside_ are kept,
// so a script can go on in the new run, and the store is closed and opened again in between.
std::string HeadlessGame::Restart() {
  if (!running_) return "the game is not running";
  EndRun();
  // Only after EndRun: the scene was loaded with a pointer to the run's game, so the engine's
  // objects must be gone before it is destroyed.
  run_.reset();
  running_ = false;
  std::string e = PrepareRun(options_, outside_);
  if (e.empty()) {
    run_ = std::make_unique<GameRun>(options_.clock, outside_);
    e = LoadGame(*run_);
  }
  // After a failure running_ stays false and run_ is empty, so scripts and frames are refused and
  // the service getters give null.
  if (!e.empty()) {
    error_ = e;
    if (PlayerPrefs::isOpen()) EndRun();
    run_.reset();
    return e;
  }
  running_ = true;
  return {};
}

// May be called repeatedly and on a game that was not started; Start and the destructor rely on
// that. g_current is cleared only if it is this game, so another current game is left alone.
void HeadlessGame::Stop() {
  if (running_) EndRun();
  run_.reset();
  running_ = false;
  front_.Shutdown();
  if (g_current == this) g_current = nullptr;
}

} // namespace boot
