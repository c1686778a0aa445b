// The run's game and the scene: a scene that holds no game component still gets one, made for the run.
#include "main_fixture.h"

#include "core/GameManager.h"
#include "engine/Log.h"
#include "tests/support/Files.h"
#include "ui/UIManager.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace headlesstest {
namespace {

TEST_F(MainGameTest, ASceneWithoutTheGameComponentGetsOneMadeForTheRun) {
  namespace fs = std::filesystem;
  assetsDir = MakeTempDir("assets");
  const fs::path real = BLESSING_ASSETS_DIR, dir = assetsDir;
  // Scenes is left out because a link there would send the edited Main.json into the real assets.
  for (const auto& e : fs::directory_iterator(real))
    if (e.path().filename() != "Scenes") fs::create_symlink(e.path(), dir / e.path().filename());
  fs::create_directories(dir / "Scenes");
  auto scene = nlohmann::json::parse(testsupport::ReadFile((real / "Scenes" / "Main.json").string()));
  for (auto& object : scene["objects"])
    if (object["name"] == "GameManager") object["components"] = nlohmann::json::array();
  std::ofstream(dir / "Scenes" / "Main.json") << scene.dump();

  // Capturing begins before Boot, since the message is logged during it.
  engine::LogCapture log;
  Boot(assetsDir);
  EXPECT_TRUE(log.Contains("Scenes/Main has no GameManager"));
  Game& run = game->run()->game;
  ASSERT_NE(run.manager, nullptr);
  EXPECT_EQ(&run.manager->game(), &run) << "the manager belongs to the run, not to a game of its own";
  EXPECT_NE(run.ui.FindPanel(UIPanelType::GamePanel), nullptr) << "its start-up pushed the main screen";
}

} // namespace
} // namespace headlesstest
