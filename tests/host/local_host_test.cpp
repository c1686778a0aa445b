// Our host's own side, without a service: the consent sheet of the user-info area, and its file system.
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/MainThread.h"
#include "engine/WidgetBuild.h"
#include "engine/Widgets.h"
#include "host/LocalHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Drives host::LocalHost on a freshly reset engine and checks what comes back through its
// callbacks. A test makes a call on h, advances the engine by whole frames, then compares what the
// callbacks captured. The frames matter because answers turn up while they run, so a check placed
// before them sees the earlier state. The account file and the engine's persistent data share one
// temporary directory, which is deleted only after the engine has been reset.
class LocalHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::Engine::Reset();
    // The process id keeps test processes running side by side out of each other's directories.
    dir_ = std::filesystem::temp_directory_path() / ("blessing-localhost-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    engine::Application::SetPersistentDataPath(dir_.string());
    engine::Application::SetScreenSize({540, 960});
    host::LocalHost::Options o;
    o.cloudUrl = "http://127.0.0.1:1"; // nothing answers there
    o.accountFile = (dir_ / "account.json").string();
    h = std::make_shared<host::LocalHost>(o);
  }
  void TearDown() override {
    engine::Engine::Reset();
    std::filesystem::remove_all(dir_);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Get().Frame(1.0f / 60);
  }
  // The point lies beyond the 540 x 960 screen, so it is not in screen pixels. At two units to a
  // pixel it is (270, 750), inside the area the consent test asks for, whose y runs from 480 to
  // 960.
  static void TapLowerHalf() {
    engine::UIInput::Get().PointerDown({540, 1500});
    engine::UIInput::Get().PointerUp({540, 1500});
    Frames(2);
  }
  std::filesystem::path dir_;
  std::shared_ptr<host::LocalHost> h;
};

TEST_F(LocalHostTest, TheConsentSheetGivesTheUserInfoOnlyWhenAllowedAndIsThenRemembered) {
  int given = 0;
  auto button = h->CreateUserInfoButton(0, 480, 540, 480, "zh_CN", false);
  button->OnTap([&](const host::UserInfo&) { ++given; });
  TapLowerHalf();
  ASSERT_TRUE(h->consentSheetOpen());
  h->AnswerConsent(false);
  Frames(2);
  EXPECT_FALSE(h->consentSheetOpen());
  EXPECT_EQ(engine::Engine::Get().FindRoot("HostUserInfoButton"), nullptr); // a refusal takes the area away
  EXPECT_EQ(given, 0);

  // The refusal removed the first area, so a second one has to exist before a tap can raise the
  // question again.
  button = h->CreateUserInfoButton(0, 480, 540, 480, "zh_CN", false);
  button->OnTap([&](const host::UserInfo& u) {
    ++given;
    EXPECT_FALSE(u.nickName.empty());
  });
  h->AnswerConsent(true); // answers the next sheet
  TapLowerHalf();
  EXPECT_FALSE(h->consentSheetOpen());
  EXPECT_EQ(given, 1);
  TapLowerHalf(); // remembered: no sheet, the info at once
  EXPECT_FALSE(h->consentSheetOpen());
  EXPECT_EQ(given, 2);
}

TEST_F(LocalHostTest, TheGameWritesInsideItsUserDataDirectoryOnly) {
  std::string ok, failed;
  host::Callbacks cb;
  cb.success = [&](const std::string& r) { ok = r; };
  cb.fail = [&](const std::string& r) { failed = r; };
  const std::string inside = h->UserDataPath() + "/wish.png";
  h->WriteFile(inside, {1, 2, 3}, "binary", cb);
  // Both writes share cb, so the accepted one must fill ok and this one failed. The two steps up
  // try to climb out of the user data directory.
  h->WriteFile(h->UserDataPath() + "/../../escape.png", {1}, "binary", cb);
  EXPECT_TRUE(ok.empty() && failed.empty()); // answers come on a later frame
  Frames(1);
  EXPECT_EQ(ok, "writeFile:ok");
  EXPECT_EQ(std::filesystem::file_size(inside), 3u);
  EXPECT_NE(failed.find("outside the user data directory"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.png"));
}

TEST_F(LocalHostTest, CloudCallsThatCannotReachTheServiceFailThroughTheirHandler) {
  h->CloudInit("", false);
  std::string failed;
  host::Callbacks cb;
  cb.fail = [&](const std::string& e) { failed = e; };
  h->CallFunction("getUserData", "{}", cb);
  // The call fails in real time, not in game time, so the loop sleeps 2 ms between frames. It
  // stops at the first failure text and gives up after 500 rounds, at least one second.
  for (int i = 0; i < 500 && failed.empty(); ++i) {
    Frames(1);
    usleep(2000);
  }
  EXPECT_NE(failed.find("connection error"), std::string::npos) << failed;
  EXPECT_EQ(h->cloudCallsInFlight(), 0);
}

} // namespace

namespace {

TEST_F(LocalHostTest, TheKeyboardTellsWhatIsTypedAndConfirmsWhenTheFieldLetsGo) {
  auto* object = engine::GameObject::Create("Field");
  engine::build::Label("Text", object, {0, 0}, {400, 80}, "", 40, engine::Color::white());
  auto* field = object->AddComponent<engine::InputField>();
  std::vector<std::string> inputs, confirms, completes;
  h->OnKeyboardInput([&](const std::string& t) { inputs.push_back(t); });
  h->OnKeyboardConfirm([&](const std::string& t) { confirms.push_back(t); });
  h->OnKeyboardComplete([&](const std::string& t) { completes.push_back(t); });
  field->ActivateInputField();
  h->ShowKeyboard("", 20, false, "done");
  // A frame after each insertion keeps the two changes apart. The input handler gets the whole
  // text so far, not the added part: first "平安", then "平安喜乐".
  Frames(1);
  field->InsertText("平安");
  Frames(1);
  field->InsertText("喜乐");
  Frames(1);
  EXPECT_EQ(inputs, (std::vector<std::string>{"平安", "平安喜乐"}));
  EXPECT_TRUE(confirms.empty());
  // Letting go of the field is what triggers confirm and complete, once each and with the final
  // text.
  field->DeactivateInputField();
  Frames(1);
  EXPECT_EQ(confirms, (std::vector<std::string>{"平安喜乐"}));
  EXPECT_EQ(completes, confirms);
  Frames(3); // the keyboard is down: nothing more
  EXPECT_EQ(confirms.size(), 1u);
}

} // namespace
