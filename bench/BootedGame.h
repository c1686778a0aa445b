#pragma once
// The whole game booted headless for a timing program: a fresh store in a temp directory, the game's own
// assets, seed 7, no log output; played up to the main screen (privacy notice agreed, login confirmed, the
// ready notice closed). A fault on the way ends the program with status 1.
#include "app/boot/GameBoot.h"
#include "core/GameManager.h"
#include "engine/Log.h"
#include "panels/GamePanel.h"
#include "ui/UIManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace benchgame {

class BootedGame {
public:
  // name tells the temp directory apart: /tmp/bench-<name>-XXXXXX.
  explicit BootedGame(const char* name) : dir_(MakeDir(name)), game_(OptionsFor(dir_)) {
    if (!game_.Start()) Fail("the game does not start: " + game_.error());
    Run("frames 3\ntap Privacy/Frame/Buttons/agreeBtn\nframes 30\nlogin confirm\nwait 2\ntap ReadyPanel.closeBtn\n"
        "frames 2\n");
    main = dynamic_cast<GamePanel*>(game_.run()->game.ui.FindPanel(UIPanelType::GamePanel));
    gm = game_.run()->game.manager;
    if (!main || !gm) Fail("no main screen");
    engine::Debug::SetLevel(engine::LogLevel::Off);
  }
  ~BootedGame() {
    game_.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  BootedGame(const BootedGame&) = delete;
  BootedGame& operator=(const BootedGame&) = delete;

  // Driver commands on the running game; a failing script ends the program.
  void Run(const std::string& script) {
    if (game_.RunScript(script, out_, err_, dir_) != 0) Fail("script failed: " + err_.str());
  }
  boot::HeadlessGame& game() { return game_; }

  GamePanel* main = nullptr;
  GameManager* gm = nullptr;

  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
  }

private:
  static std::string MakeDir(const char* name) {
    std::string tmpl = std::string("/tmp/bench-") + name + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) Fail("no temp directory");
    return tmpl;
  }
  static boot::Options OptionsFor(const std::string& dir) {
    boot::Options o;
    o.dataDir = dir;
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.seed = 7;
    o.logLevel = "off";
    return o;
  }

  std::string dir_;
  boot::HeadlessGame game_;
  std::ostringstream out_, err_;
};

} // namespace benchgame
