#include "CoreFixture.h"

#include "engine/Application.h"

using namespace coretest;
using engine::LogCapture;
using engine::PlayerPrefs;

namespace {

using Tables = CoreTest;

// A level that needs no points would make every tap loop for ever; the start stops with the checker's report.
TEST_F(Tables, BrokenLevelTableStopsTheStart) {
  UseTables({{"LevelConfig", R"({"info": [
      {"id": 1, "LevelRange": "1,3", "ClickCnt": 10, "DropID": 2},
      {"id": 2, "LevelRange": "4,99999", "ClickCnt": 0, "DropID": 2}]})"}});
  LogCapture log;
  GameManager* gm = Make();
  EXPECT_TRUE(engine::Application::quitRequested());
  EXPECT_FALSE(game->startError.empty());
  bool reported = false;
  for (const auto& e : log.Errors()) reported |= e.find("LevelConfig id 2 ClickCnt") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_TRUE(pushed.empty());
  EXPECT_FALSE(PlayerPrefs::HasKey("Level"));
  EXPECT_FALSE(PlayerPrefs::HasKey("RandomTitles"));

  // A second start (after the login) is refused the same way, and a tap cannot hang.
  gm->showGameMain();
  EXPECT_TRUE(pushed.empty());
  EXPECT_FALSE(gm->game().progression.AddBlessingCnt(5));
  EXPECT_EQ(StoredInt("BlessingCnt"), 5);
}

TEST_F(Tables, GoodTablesStartClean) {
  LogCapture log;
  Make();
  EXPECT_FALSE(engine::Application::quitRequested());
  EXPECT_TRUE(game->startError.empty());
  EXPECT_TRUE(log.Errors().empty());
}

} // namespace
