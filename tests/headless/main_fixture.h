#pragma once
// The whole game through the driver for the main screen's scenarios. Frames are drawn small: these runs
// wait through videos and countdowns of many seconds, and what they check is read from widgets and the
// store, not from pixels. A test may hand in assets of its own (the game's, with a table changed).
#include "GameFixture.h"
#include "tests/support/Files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace headlesstest {

// A first run up to the main screen: accept the notice, confirm the login, close the ready notice.
inline constexpr const char* kToMainScreen = R"(
frames 3
tap Privacy/Frame/Buttons/agreeBtn
frames 30
login confirm
wait 2
expect ReadyPanel shown
tap ReadyPanel.closeBtn
frames 2
expect GamePanel shown
)";

class MainGameTest : public ::testing::Test {
protected:
  void SetUp() override {
    dataDir = MakeTempDir("data");
    ASSERT_FALSE(dataDir.empty());
  }
  void TearDown() override {
    game.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    if (!assetsDir.empty()) std::filesystem::remove_all(assetsDir, ec);
  }
  void Boot(const std::string& assets = BLESSING_ASSETS_DIR, int width = 180, int height = 320) {
    boot::Options o;
    o.dataDir = dataDir;
    o.assetsDir = assets;
    o.seed = 7;
    o.logLevel = "warning";
    o.width = width;
    o.height = height;
    o.clock = clock;
    game = std::make_unique<boot::HeadlessGame>(o);
    ASSERT_TRUE(game->Start()) << game->error();
  }
  // The game's assets with one table replaced: every other file is linked.
  std::string AssetsWithTable(const std::string& table, const std::string& text) {
    namespace fs = std::filesystem;
    assetsDir = MakeTempDir("assets");
    const fs::path real = BLESSING_ASSETS_DIR, dir = assetsDir;
    auto linkAllBut = [](const fs::path& from, const fs::path& to, const char* except) {
      fs::create_directories(to);
      for (const auto& e : fs::directory_iterator(from))
        if (e.path().filename() != except) fs::create_symlink(e.path(), to / e.path().filename());
    };
    linkAllBut(real, dir, "Configs");
    linkAllBut(real / "Configs", dir / "Configs", "Json");
    linkAllBut(real / "Configs" / "Json", dir / "Configs" / "Json", (table + ".json").c_str());
    std::ofstream(dir / "Configs" / "Json" / (table + ".json")) << text;
    return assetsDir;
  }
  static std::string ReadTable(const std::string& table) {
    return testsupport::ReadFile(std::string(BLESSING_ASSETS_DIR) + "/Configs/Json/" + table + ".json");
  }
  int Run(const std::string& text) {
    out.str({});
    err.str({});
    return game->RunScript(text, out, err, dataDir + "/shots");
  }
  // The value last printed for a widget or key ("NAME = VALUE").
  std::string Printed(const std::string& name) const {
    const std::string text = out.str(), head = name + " = ";
    const auto at = text.rfind(head);
    if (at == std::string::npos) return "<not printed>";
    const auto end = text.find('\n', at);
    return text.substr(at + head.size(), end - at - head.size());
  }

  std::string dataDir, assetsDir;
  WallClock* clock = nullptr; // the runs' wall clock; none: the system clock
  std::unique_ptr<boot::HeadlessGame> game;
  std::ostringstream out, err;
};

} // namespace headlesstest
