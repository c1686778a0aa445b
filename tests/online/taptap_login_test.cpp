/*
 * Drives the login from the start of the game to the main screen or to the quit, with a local
 * service in place of the real one. startGame looks for a stored player id: a well-formed one goes
 * straight to the anti-addiction check, and otherwise the login sheet opens and its answer
 * decides. Code 500 from the check shows the main game, while the other codes tried here request a
 * quit. Logins and checks answer after some time, so the tests run frames before they look at the
 * results. A second start is played by resetting the engine, putting a new login over the same
 * service and only then making the next manager, while the stored preferences stay open.
 */
#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "engine/Timers.h"
#include "engine/Widgets.h"
#include "online/LocalLoginService.h"
#include "online/OnlineServices.h"
#include "online/TapTapLogin.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace {

class LoginTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::Engine::Reset();
    run = std::make_unique<TestGame>();
    run->game.services = {.screens = &screens};
    engine::Settings::Clear();
    engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
    engine::Settings::Load();
    dir_ = std::filesystem::temp_directory_path() /
           ("blessing-login-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir_.string()));
    service = MakeLocalTapService(); // a fresh local service
    UseService(service);
    gm = run->Manager();
    mainScreens = 0; // the manager's own start-up shows the main screen once
  }
  void TearDown() override {
    // The engine is reset while the login and the game still exist, and the login goes before the
    // game it was built over.
    engine::Engine::Reset();
    login.reset();
    run.reset();
    engine::Settings::Clear();
    engine::PlayerPrefs::Close();
    std::filesystem::remove_all(dir_);
  }
  static void Run(float seconds) {
    // Rounded to the nearest frame, so a float just below a whole number loses none: 0.5 seconds
    // are 30 frames.
    const auto frames = std::lround(seconds * 60);
    for (int i = 0; i < frames; ++i) engine::Engine::Get().Frame(1.0f / 60);
  }
  static engine::GameObject* Sheet() { return engine::Engine::Get().FindRoot(online::kLoginSheetName); }
  // Presses and releases at the centre of the widget, through the same input path a player's touch
  // takes, then runs one frame for the effects. A failed ASSERT leaves only this helper, not the
  // test that called it.
  static void Tap(const char* path) {
    ASSERT_NE(Sheet(), nullptr);
    engine::GameObject* target = Sheet()->Find(path);
    ASSERT_NE(target, nullptr) << path;
    engine::Vector2 p = engine::WidgetCenter(target);
    engine::UIInput::Get().PointerDown(p);
    engine::UIInput::Get().PointerUp(p);
    engine::Engine::Get().Frame(1.0f / 60);
  }
  // The result of localService is dereferenced unchecked, so this is only for tests whose login
  // runs over the local service.
  online::LocalLoginService& Service() const { return *login->localService(); }
  static std::string StoredId() { return engine::PlayerPrefs::GetString(TapTapLogin::kPlayerIdKey, ""); }

  std::unique_ptr<TestGame> run;
  std::shared_ptr<online::TapService> service;
  std::unique_ptr<LoginLayer> login;
  // The run's login over this service.
  void UseService(std::shared_ptr<online::TapService> to) {
    // The old layer is destroyed by this assignment, so the plain pointer the game holds must be
    // renewed right after it.
    login = std::make_unique<LoginLayer>(run->game, std::move(to));
    run->game.services.login = login.get();
  }
  GameManager* gm = nullptr;
  RecordingScreens screens;
  int& mainScreens = screens.mainScreens;
  std::filesystem::path dir_;
};

TEST_F(LoginTest, ConfirmedLoginStoresThePlayerAndPassesWithoutTellingSecrets) {
  engine::LogCapture log;
  gm->startGame();
  ASSERT_NE(Sheet(), nullptr);
  EXPECT_EQ(Sheet()->Find("Card/GameName")->GetComponent<engine::Text>()->text(), "福猫祈福");
  EXPECT_TRUE(log.Contains("TapTap防沉迷认证-------开始"));
  Run(0.5f);
  EXPECT_EQ(mainScreens, 0) << "nothing goes on before the player answers";

  Tap("Card/Confirm");
  Run(1.0f);
  EXPECT_EQ(Sheet(), nullptr);
  std::string id = StoredId();
  // An empty id would let the comparisons below pass without a login, so the test stops here.
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Service().lastCheckedPlayer(), id);
  EXPECT_EQ(mainScreens, 1) << "the pass shows the main game once";
  EXPECT_FALSE(engine::Application::quitRequested());
  // The text is matched exactly as it is logged, spelling included.
  EXPECT_TRUE(log.Contains("login sucess:objectId=" + id + " nickname=福猫玩家"));
  EXPECT_TRUE(log.Contains("code: 500 error Message: "));
  EXPECT_TRUE(log.Contains("TapTap防沉迷 code:500errorMessage:"));

  auto token = engine::Settings::Get("taptap_client_token");
  // The token must not be empty, since an empty text is found in any line and the search below
  // would say nothing.
  ASSERT_TRUE(token && !token->empty());
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(*token), std::string::npos) << line.text;
  EXPECT_NE(engine::PlayerPrefs::GetString(TapTapLogin::kPlayerIdKey, ""), *token);
}

TEST_F(LoginTest, StoredPlayerIsCheckedWithoutLogin) {
  // A well-formed id is enough to skip the sheet; the service is asked about exactly this player.
  engine::PlayerPrefs::SetString(TapTapLogin::kPlayerIdKey, "5f2a9c0e1b3d4a6f7e8c9d01");
  gm->startGame();
  EXPECT_EQ(Sheet(), nullptr);
  Run(1.0f);
  EXPECT_EQ(Service().lastCheckedPlayer(), "5f2a9c0e1b3d4a6f7e8c9d01");
  EXPECT_EQ(mainScreens, 1);
}

TEST_F(LoginTest, SecondRunNeedsNoLogin) {
  Service().AnswerLogin(true); // given before the sheet shows: it answers the next sheet
  gm->startGame();
  Run(1.0f);
  std::string id = StoredId();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(mainScreens, 1);

  // Only the engine is reset. The preferences stay open, and the id stored by the first start is
  // what makes the sheet unnecessary now.
  engine::Engine::Reset(); // the next start of the game on this device
  UseService(service);     // the next run's login over the same service
  gm = run->Manager();
  mainScreens = 0;
  gm->startGame();
  EXPECT_EQ(Sheet(), nullptr);
  Run(1.0f);
  EXPECT_EQ(Service().lastCheckedPlayer(), id);
  EXPECT_EQ(mainScreens, 1);
}

TEST_F(LoginTest, CancelledLoginQuits) {
  engine::LogCapture log;
  gm->startGame();
  Tap("Card/Cancel");
  Run(1.0f);
  EXPECT_TRUE(engine::Application::quitRequested());
  // 80002 is the code of a cancelled login. It ends the application before a check starts and
  // leaves no id behind.
  EXPECT_TRUE(log.Contains("encounter exception:80002 message:"));
  EXPECT_TRUE(log.Contains("登录取消"));
  EXPECT_TRUE(StoredId().empty());
  EXPECT_EQ(Service().checksStarted(), 0);
  EXPECT_EQ(mainScreens, 0);
}

TEST_F(LoginTest, MalformedStoredIdLogsInAgain) {
  // Quotes, spaces and a semicolon do not belong in an id, so the stored text counts as no id: the
  // sheet opens and the text never reaches the check.
  engine::PlayerPrefs::SetString(TapTapLogin::kPlayerIdKey, "x'; DROP TABLE");
  gm->startGame();
  EXPECT_NE(Sheet(), nullptr);
  EXPECT_EQ(Service().checksStarted(), 0);
}

// Every answer of the check but the pass ends the application; the driver steers one check, the setting all.
struct CheckCase {
  int code;
  // True sets the code in the settings, false hands it to the service for its next check.
  bool viaSetting;
};
class AntiAddictionAnswers : public LoginTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(AntiAddictionAnswers, OtherThanPassQuit) {
  const CheckCase& c = GetParam();
  engine::LogCapture log;
  // A well-formed id skips the sheet, so the outcome depends on the code alone.
  engine::PlayerPrefs::SetString(TapTapLogin::kPlayerIdKey, "player01");
  if (c.viaSetting)
    engine::Settings::Set("anti_addiction_code", std::to_string(c.code));
  else
    Service().SetNextAntiAddictionCode(c.code);
  gm->startGame();
  Run(1.0f);
  EXPECT_TRUE(log.Contains("TapTap防沉迷 code:" + std::to_string(c.code)));
  EXPECT_EQ(engine::Application::quitRequested(), c.code != 500);
  EXPECT_EQ(mainScreens, c.code == 500 ? 1 : 0);
}

// The 500 given through the setting is the counterpart of the others: a code that was set does not
// end the application by itself, only one other than the pass does.
INSTANTIATE_TEST_SUITE_P(Codes, AntiAddictionAnswers,
                         ::testing::Values(CheckCase{1000, false}, CheckCase{1030, false}, CheckCase{9002, true},
                                           CheckCase{500, true}));

TEST_F(LoginTest, DriverAnswerHoldsForOneCheckOnly) {
  engine::PlayerPrefs::SetString(TapTapLogin::kPlayerIdKey, "player01");
  Service().SetNextAntiAddictionCode(1050);
  gm->startGame();
  Run(1.0f);
  EXPECT_TRUE(engine::Application::quitRequested());

  engine::Engine::Reset(); // started again: the steered answer was used up
  UseService(service);     // the next run's login over the same service
  gm = run->Manager();
  mainScreens = 0;
  gm->startGame();
  Run(1.0f);
  EXPECT_FALSE(engine::Application::quitRequested());
  EXPECT_EQ(mainScreens, 1);
}

// A service whose login fails with a TapTap error other than the cancel code, or in another way.
class FailingService final : public online::TapService {
public:
  // The test fills error for a failure with a TapTap code, or failure for one without.
  online::TapLoginResult answer;
  int checks = 0;
  void Init(const online::TapConfig&) override {}
  // The callback is dropped, so no result of a check can ever arrive; AntiAddictionStart only
  // counts.
  void AntiAddictionInit(const online::AntiAddictionConfig&, std::function<void(int, std::string)>) override {}
  void AntiAddictionStart(const std::string&) override { ++checks; }
  void Login(std::function<void(online::TapLoginResult)> done) override {
    // Answers a tenth of a second later instead of inside the call. The answer is copied into the
    // timer, which therefore does not depend on the service still existing.
    engine::Timers::Add(0.1f, [done, a = answer] { done(a); });
  }
};

TEST_F(LoginTest, OtherLoginFailuresOnlyLog) {
  // Both rounds use one fixture. The first stores no id, so the second startGame asks for a login
  // again.
  for (bool tapError : {true, false}) {
    engine::LogCapture log;
    auto failing = std::make_shared<FailingService>();
    if (tapError)
      failing->answer.error = online::TapError{80010, "network"};
    else
      failing->answer.failure = "unexpected";
    UseService(failing);
    gm->startGame();
    Run(0.5f);
    // The coded message must appear in the first round and be absent in the second; the capture is
    // new in each round, so nothing carries over.
    EXPECT_EQ(log.Contains("encounter exception:80010 message:network"), tapError);
    EXPECT_FALSE(engine::Application::quitRequested());
    EXPECT_EQ(failing->checks, 0);
    EXPECT_TRUE(StoredId().empty());
  }
}

} // namespace
