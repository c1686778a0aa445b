/*
 * Stands in for the host platform so that the online code runs in a test with no network and no
 * real waiting. Cloud calls go into a queue and stay there until the test answers the oldest one,
 * so the test decides when each reply arrives and can act while a call is in flight. Other
 * requests are kept in public fields, and handlers the game registers are stored for the test to
 * fire. The fixture joins this host to a bridge, a game and a store in a temporary directory,
 * built in a fixed order for each test and taken down again after it.
 */
#pragma once
// A host that records what the game asks of it and answers cloud calls as the test says, with a game
// manager in the host flavour on a fresh store.
#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "core/GameUserData.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "host/HostPlatform.h"
#include "online/HostBridge.h"
#include "online/HostServices.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestGame.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace hosttest {

struct Call {
  std::string name, data;
  host::Callbacks callbacks;
};

// A second registration replaces the stored handler. Neither handler runs until the test calls it,
// so Show alone never reports a close or an error.
class FakeVideo final : public host::RewardedVideoAd {
public:
  std::function<void(const std::string&)> onError;
  std::function<void(bool)> onClose;
  std::vector<host::ShareBehavior> reports;
  int shows = 0;
  void OnError(std::function<void(const std::string&)> h) override { onError = std::move(h); }
  void OnClose(std::function<void(bool)> h) override { onClose = std::move(h); }
  void Show() override { ++shows; }
  void ReportShareBehavior(const host::ShareBehavior& b) override { reports.push_back(b); }
};

// Destroy only sets the flag. The handler stays stored, so a test can still call it afterwards.
class FakeButton final : public host::UserInfoButton {
public:
  std::function<void(const host::UserInfo&)> handler;
  bool destroyed = false;
  void OnTap(std::function<void(const host::UserInfo&)> h) override { handler = std::move(h); }
  void Destroy() override { destroyed = true; }
};

class FakeHost final : public host::HostPlatform {
public:
  host::SystemInfo info{400, 800, 400, 800, 2};
  std::function<void(int)> ready;
  struct ButtonArgs {
    int x, y, w, h;
    std::string lang;
    bool credentials;
  };
  std::vector<ButtonArgs> buttons;
  std::shared_ptr<FakeButton> lastButton;
  std::deque<Call> calls; // cloud function calls not answered yet
  std::vector<std::vector<host::KeyValue>> cloudValues;
  std::vector<std::pair<std::string, std::string>> shares, defaultShares;
  std::shared_ptr<FakeVideo> lastVideo;
  // Unlike the single handlers of the video and the button, these add up: each registration is
  // kept, in order.
  std::vector<std::function<void(const std::string&)>> hide, show, resume;
  bool cloudStarted = false;
  // The sign-in's ask for the account's state, which follows every cloud read, is answered at once (nothing
  // claimed) unless a test holds it to answer it itself.
  bool holdSignInPeeks = false;

  void InitSDK(std::function<void(int)> r) override { ready = std::move(r); }
  host::SystemInfo GetSystemInfoSync() override { return info; }
  std::shared_ptr<host::UserInfoButton> CreateUserInfoButton(int x, int y, int w, int h, const std::string& lang,
                                                             bool cred) override {
    buttons.push_back({x, y, w, h, lang, cred});
    lastButton = std::make_shared<FakeButton>();
    return lastButton;
  }
  void CloudInit(const std::string&, bool) override { cloudStarted = true; }
  void CallFunction(const std::string& name, const std::string& data, host::Callbacks cb) override {
    // The data is compared as exact text, so the same JSON with a space in it would be queued
    // instead. The answer arrives before CallFunction returns, through success alone; complete is
    // not called.
    if (!holdSignInPeeks && name == "claimSignIn" && data == R"({"peek":true})") {
      if (cb.success) cb.success(R"({"claimed":false,"day":0,"streak":0})");
      return;
    }
    calls.push_back({name, data, std::move(cb)});
  }
  void SetUserCloudStorage(const std::vector<host::KeyValue>& v, host::Callbacks) override { cloudValues.push_back(v); }
  void ShowFriendsRanking(engine::Rect) override {}
  void HideFriendsRanking() override {}
  void SetDefaultShareMessage(const std::string& t, const std::string& i) override { defaultShares.emplace_back(t, i); }
  void ShareAppMessage(const std::string& t, const std::string& i) override { shares.emplace_back(t, i); }
  std::shared_ptr<host::RewardedVideoAd> CreateRewardedVideoAd(const std::string&) override {
    lastVideo = std::make_shared<FakeVideo>();
    return lastVideo;
  }
  std::string UserDataPath() override { return engine::Application::persistentDataPath() + "/host/usr"; }
  // The callbacks are dropped here, so neither success nor fail ever reaches the caller.
  void WriteFile(const std::string&, std::vector<std::uint8_t>, const std::string&, host::Callbacks) override {}
  void SaveImageToPhotosAlbum(const std::string&, host::Callbacks) override {}
  void ShowKeyboard(const std::string&, int, bool, const std::string&) override {}
  void HideKeyboard() override {}
  void OnKeyboardInput(std::function<void(const std::string&)>) override {}
  void OnKeyboardConfirm(std::function<void(const std::string&)>) override {}
  void OnKeyboardComplete(std::function<void(const std::string&)>) override {}
  // Host storage and the game's preferences are one store, so a key written through either is seen
  // through the other.
  int GetStorageInt(const std::string& k, int d) override { return engine::PlayerPrefs::GetInt(k, d); }
  void SetStorageInt(const std::string& k, int v) override { engine::PlayerPrefs::SetInt(k, v); }
  std::string GetStorageString(const std::string& k, const std::string& d) override {
    return engine::PlayerPrefs::GetString(k, d);
  }
  void SetStorageString(const std::string& k, const std::string& v) override { engine::PlayerPrefs::SetString(k, v); }
  bool HasStorageKey(const std::string& k) override { return engine::PlayerPrefs::HasKey(k); }
  void OnHide(std::function<void(const std::string&)> h) override { hide.push_back(std::move(h)); }
  void OnShow(std::function<void(const std::string&)> h) override { show.push_back(std::move(h)); }
  void OnAudioResume(std::function<void(const std::string&)> h) override { resume.push_back(std::move(h)); }

  // Answers the oldest call that is waiting: success with the text, or a failure.
  Call Answer(bool ok, const std::string& text) {
    EXPECT_FALSE(calls.empty());
    // EXPECT_FALSE records the failure but does not stop, so this return keeps front() off an
    // empty queue.
    if (calls.empty()) return {};
    // Taken out of the queue before any callback runs, because a callback may make a new call.
    // After a conflict answer, for instance, the queue already holds the retried setUserData when
    // this returns.
    Call c = std::move(calls.front());
    calls.pop_front();
    if (ok && c.callbacks.success) c.callbacks.success(text);
    if (!ok && c.callbacks.fail) c.callbacks.fail(text);
    if (c.callbacks.complete) c.callbacks.complete(text);
    return c;
  }
  // Counts waiting calls only: one that was answered, or a sign-in peek answered at once, is not
  // included.
  int CallsNamed(const std::string& name) const {
    int n = 0;
    for (const auto& c : calls) n += c.name == name;
    return n;
  }
};

class HostTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::Engine::Reset();
    run = std::make_unique<TestGame>();
    engine::Settings::Clear();
    engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
    engine::Resources::ClearCache();
    ConfigLoader::Clear();
    engine::Settings::Load();
    engine::Application::SetPlatform("host");
    // The process id and test name keep test processes running side by side out of each other's
    // store. The directory is emptied first in case an earlier run left one of the same name.
    dir_ = std::filesystem::temp_directory_path() /
           ("blessing-host-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    engine::Application::SetPersistentDataPath(dir_.string());
    // The directory must exist by now. On failure SetUp ends here and the test body is skipped,
    // but TearDown still runs, with the bridge pointer null.
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir_.string()));
    fake = std::make_shared<FakeHost>();
    hostBridge = std::make_unique<HostBridgeService>(run->game, fake);
    // Both are plain pointers; the fixture keeps ownership of the bridge and the screens.
    run->game.services = {.host = hostBridge.get(), .screens = &screens};
    gm = run->Manager();
    // Zeroed last, so that screens shown while the manager starts are not counted in the test.
    mainScreens = 0;
  }
  void TearDown() override {
    engine::Engine::Reset();
    // The bridge was built on run->game, so it goes before the game does. The store is likewise
    // closed before its directory is removed.
    hostBridge.reset();
    run.reset();
    engine::Settings::Clear();
    engine::PlayerPrefs::Close();
    engine::Application::SetPlatform("device");
    std::filesystem::remove_all(dir_);
  }
  static void Frames(int n) {
    // Sixty frames make one second of game time, so Frames(60 * 6) passes six seconds without
    // waiting for them.
    for (int i = 0; i < n; ++i) engine::Engine::Get().Frame(1.0f / 60);
  }
  // The record the last call named `name` carried.
  static nlohmann::ordered_json Data(const Call& c) { return nlohmann::ordered_json::parse(c.data); }
  // A full record as the cloud would answer it, with some members changed.
  static nlohmann::json Record(const std::map<std::string, std::string>& changes = {}) {
    nlohmann::json j = nlohmann::json::object();
    // Every value is text, numbers included, so a level is "3" and not 3.
    for (const auto& m : GameUserData::Members()) j[m.name] = m.isInt ? "0" : "";
    j["Level"] = "1";
    j["UsingCatId"] = "1";
    j["ClickReward"] = "1";
    // Applied last, so a change wins over the defaults above: {"Level", "3"} replaces the "1".
    for (auto& [k, v] : changes) j[k] = v;
    return j;
  }
  // A getUserData answer (or a refusal's body) holding the record at that version.
  static std::string Answer(const nlohmann::json& record, int version = 1) {
    // The version is a number beside the record, not a member of it: {"data":{...},"version":4}.
    return nlohmann::json{{"data", record}, {"version", version}}.dump();
  }

  std::filesystem::path dir_;
  std::shared_ptr<FakeHost> fake;
  std::unique_ptr<TestGame> run;
  std::unique_ptr<HostBridgeService> hostBridge;
  GameManager* gm = nullptr;
  RecordingScreens screens;
  // Must stay declared after screens, since members are initialised in declaration order and this
  // refers to one inside it.
  int& mainScreens = screens.mainScreens;
};

} // namespace hosttest
