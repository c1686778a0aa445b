// The login sheet as the player sees it, drawn by the headless front, and the driver's login commands.
#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "engine/headless/HeadlessFront.h"
#include "engine/headless/ScriptDriver.h"
#include "online/LocalLoginService.h"
#include "online/OnlineServices.h"
#include "online/TapTapLogin.h"
#include "tests/support/FakeServices.h"
#include "tests/support/Files.h"
#include "tests/support/TestGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

// The channels are widened from bytes to int, so the sums the tests compare can exceed 255.
struct Pixel {
  int r, g, b;
};
// The frame pixel under a canvas point (the front draws at half the canvas size).
Pixel Under(const engine::Texture& t, float x, float y) {
  // Rows follow each other without gaps, at four bytes a pixel. In a frame 540 wide, the canvas
  // point (540, 200) is column 270 of row 100, which starts at byte (100 * 540 + 270) * 4 =
  // 217080. The point must lie inside the canvas, as nothing here checks it.
  const uint8_t* p =
      t.rgba.data() + (static_cast<size_t>(y / 2) * static_cast<size_t>(t.width) + static_cast<size_t>(x / 2)) * 4;
  return {p[0], p[1], p[2]};
}

class LoginSheetLook : public ::testing::Test {
protected:
  void SetUp() override {
    engine::Engine::Reset();
    run = std::make_unique<TestGame>();
    // This assignment replaces the whole set of services and so empties the login entry;
    // UseService has to come after it.
    run->game.services = {.screens = &screens};
    engine::Settings::Clear();
    engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
    engine::Settings::Load();
    // The process id and the test name keep tests that run side by side out of each other's stored
    // data. The name of a parameterised test holds a slash, as in BeforeTheMainGame/0, so the path
    // can be two folders deep.
    dir_ = std::filesystem::temp_directory_path() /
           ("blessing-sheet-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir_.string()));
    service = MakeLocalTapService(); // a fresh local service
    UseService(service);
    // The lambda looks up the login each time it is called, so it also follows a layer that
    // UseService puts in later.
    RegisterOnlineServices([this] { return login.get(); }); // the driver steers this test's service
    gm = run->Manager();
    // Zeroed only after the manager exists, because its start-up already shows the main screen
    // once.
    mainScreens = 0;
    ASSERT_TRUE(front.Init(540, 960));
  }
  void TearDown() override {
    // The engine goes first, while the login and the game its objects may use still exist. The
    // login goes before run, because it was built over run->game.
    engine::Engine::Reset();
    login.reset();
    run.reset();
    engine::Settings::Clear();
    engine::PlayerPrefs::Close();
    front.Shutdown();
    std::filesystem::remove_all(dir_);
  }
  static engine::GameObject* Sheet() { return engine::Engine::Get().FindRoot(online::kLoginSheetName); }

  engine::HeadlessFront front;
  std::unique_ptr<TestGame> run;
  std::shared_ptr<online::TapService> service;
  std::unique_ptr<LoginLayer> login;
  // The run's login over this service.
  void UseService(std::shared_ptr<online::TapService> to) {
    // The assignment destroys the previous layer. The game holds a plain pointer to it, so the
    // next line has to renew that pointer at once.
    login = std::make_unique<LoginLayer>(run->game, std::move(to));
    run->game.services.login = login.get();
  }
  GameManager* gm = nullptr;
  RecordingScreens screens;
  // An alias of the counter inside screens, so zeroing it resets the recorder itself. It is
  // declared after screens because members are initialised in that order.
  int& mainScreens = screens.mainScreens;
  std::filesystem::path dir_;
};

TEST_F(LoginSheetLook, SheetShowsTheAccountAndBothButtons) {
  gm->startGame();
  front.RunSeconds(0.3);
  ASSERT_NE(Sheet(), nullptr);
  ASSERT_TRUE(testsupport::TakeLookShot(front, "login_sheet.png"));
  auto frame = front.Pixels();
  ASSERT_TRUE(frame);
  // The three channels add up to at most 765. A sum below 120 means under 40 a channel on average,
  // and one above 700 means over 233, so small changes of shade do not fail the test.
  Pixel backdrop = Under(*frame, 540, 200);
  EXPECT_LT(backdrop.r + backdrop.g + backdrop.b, 120) << "dimmed game behind the sheet";
  Pixel card = Under(*frame, 200, 700);
  EXPECT_GT(card.r + card.g + card.b, 700) << "white card";
  Pixel confirm = Under(*frame, 400, 1340);
  EXPECT_GT(confirm.g, 150) << "teal confirm button";
  EXPECT_LT(confirm.r, 80);
  EXPECT_FALSE(Sheet()->Find("Card/Nickname")->GetComponent<engine::Text>()->text().empty());
}

TEST_F(LoginSheetLook, DriverAnswersTheSheet) {
  std::ostringstream out, err;
  engine::ScriptDriver driver(front, out, err, ::testing::TempDir());
  gm->startGame();
  // The login and the check answer after some time, so the script waits a second after confirming
  // before the results are read.
  ASSERT_EQ(driver.RunText("wait 0.2\nexpect TapLoginSheet.Card/Confirm active\nlogin confirm\nwait 1\n"),
            engine::ScriptDriver::kOk)
      << err.str();
  EXPECT_EQ(Sheet(), nullptr);
  EXPECT_EQ(mainScreens, 1);
  EXPECT_FALSE(engine::PlayerPrefs::GetString(TapTapLogin::kPlayerIdKey, "").empty());

  EXPECT_EQ(driver.RunText("login maybe\n"), engine::ScriptDriver::kScriptError);
  EXPECT_EQ(driver.RunText("anti-addiction soon\n"), engine::ScriptDriver::kScriptError);
  // The error stream collects the output of all the runs above; this text is looked for after the
  // anti-addiction command was given a word where it takes a number.
  EXPECT_NE(err.str().find("is not a code"), std::string::npos) << err.str();
}

// A cancelled login and a failed check both end the application before the main game shows.
class DriverQuits : public LoginSheetLook, public ::testing::WithParamInterface<const char*> {};

TEST_P(DriverQuits, BeforeTheMainGame) {
  std::ostringstream out, err;
  engine::ScriptDriver driver(front, out, err, ::testing::TempDir());
  gm->startGame();
  // The script still ends with kOk, because quitting only sets a request that the next line reads.
  EXPECT_EQ(driver.RunText(GetParam()), engine::ScriptDriver::kOk) << err.str();
  EXPECT_TRUE(engine::Application::quitRequested());
  EXPECT_EQ(mainScreens, 0);
}

// In the second script the code is set before the confirm, since the check follows the login and
// takes the answer that is waiting by then. The login itself succeeds there, and 1030 is what ends
// the application.
INSTANTIATE_TEST_SUITE_P(Scripts, DriverQuits,
                         ::testing::Values("login cancel\nwait 1\n", "anti-addiction 1030\nlogin confirm\nwait 1\n"));

} // namespace
