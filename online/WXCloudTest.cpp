/*
 * Shows a small panel whose three buttons call cloud functions through the run's host and log what
 * happens. OpenCloudTestPanel builds the panel and attaches the WXCloudTest component, whose Start
 * initialises the host's cloud. Each button method logs its name, looks the host up and calls one
 * function with JSON text. Without a host, Start logs a warning and the buttons send nothing.
 */
#include "online/WXCloudTest.h"

#include "core/Game.h"
#include "core/GameUserData.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Settings.h"
#include "engine/WidgetBuild.h"
#include "engine/Widgets.h"
#include "host/HostPlatform.h"
#include "online/HostBridge.h"

#include <nlohmann/json.hpp>

using engine::Debug;

void WXCloudTest::Bind(engine::Binder& b) { b.Field("testJson", testJson); }

void WXCloudTest::Start() {
  // The host is looked up at each use and not kept in a field, as HostFor can give a later run a
  // different one.
  host::HostPlatform* h = HostOf(Game::Of(*this));
  if (!h) {
    Debug::LogWarning("WXCloudTest: 没有宿主, 云函数无法测试");
    return;
  }
  h->CloudInit(engine::Settings::Get("cloud_env_id", ""), false);
  // The handler captures nothing, so it does not depend on this component still being there when
  // the host calls it.
  h->OnHide([](const std::string&) { Debug::Log("onHide"); });
  h->OnShow([](const std::string&) { Debug::Log("onHide"); });
}

void WXCloudTest::CallSetRank() {
  Debug::Log("CallSetRank");
  const std::string data = C{"haha"}.ToJson();
  // Logged before the host is looked up, so the text can be read in the log even when there is no
  // host to send it to.
  Debug::Log(data);
  if (host::HostPlatform* h = HostOf(Game::Of(*this))) h->CallFunction("setRank", data, host::LoggingCallbacks());
}

void WXCloudTest::CallSetUserData() {
  Debug::Log("CallSetUserData");
  // Only three members are set, with fixed text; the others keep the values a new GameUserData
  // starts with.
  GameUserData sample;
  sample.BlessingCnt = "10";
  sample.Level = "3";
  sample.BlessingContents = "愿望：1";
  const std::string data = sample.ToJson();
  Debug::Log(data);
  if (host::HostPlatform* h = HostOf(Game::Of(*this))) h->CallFunction("setUserData", data, host::LoggingCallbacks());
}

void WXCloudTest::CallGetUserData() {
  Debug::Log("CallGetUserData");
  host::HostPlatform* h = HostOf(Game::Of(*this));
  if (!h) return;
  host::Callbacks cb;
  cb.success = [](const std::string& result) {
    Debug::Log("success");
    Debug::Log(result);
    // With exceptions turned off, malformed text gives a discarded value, which is not an object.
    // It therefore ends in the branch below, just like valid JSON such as [] or an object without
    // "data".
    auto j = nlohmann::json::parse(result, nullptr, false);
    if (!j.is_object() || !j.contains("data")) {
      Debug::Log(" 数据库无数据");
      return;
    }
    // The record is filled only to test the conversion and is then thrown away; the game's own
    // data stays untouched. On failure, bad supplies the member named in the warning.
    GameUserData record;
    std::string bad;
    if (!GameUserData::FromJson(j["data"], record, bad)) Debug::LogWarning("WXCloudTest: 记录的成员 {0} 有误", bad);
  };
  cb.fail = [](const std::string& m) {
    Debug::Log("fail");
    Debug::Log(m);
  };
  cb.complete = [](const std::string&) { Debug::Log("complete"); };
  h->CallFunction("getUserData", C{"haha"}.ToJson(), std::move(cb));
}

// Registers the component and its three methods under text names. The panel below does not use the
// method names, as its buttons call the methods directly.
void RegisterCloudTest() {
  engine::ComponentRegistry::Register<WXCloudTest>("WXCloudTest");
  engine::ComponentRegistry::RegisterMethod<WXCloudTest>("WXCloudTest.CallSetRank", &WXCloudTest::CallSetRank);
  engine::ComponentRegistry::RegisterMethod<WXCloudTest>("WXCloudTest.CallSetUserData", &WXCloudTest::CallSetUserData);
  engine::ComponentRegistry::RegisterMethod<WXCloudTest>("WXCloudTest.CallGetUserData", &WXCloudTest::CallGetUserData);
}

void OpenCloudTestPanel(Game& game) {
  using engine::build::Box;
  using engine::build::Label;
  using engine::build::PillButton;
  constexpr engine::Color kGold = engine::build::kSheet.gold, kRed = engine::build::kSheet.red;
  constexpr engine::Color kDeep = engine::build::kSheet.deepRed, kCream = engine::build::kSheet.cream;
  auto* root = engine::GameObject::Create("CloudTest", nullptr, &game);
  root->AddComponent<engine::Canvas>()->SetSortingOrder(8600); // above the host's user-info area
  auto* test = root->AddComponent<WXCloudTest>();
  // Along the bottom edge, below the notices' buttons.
  auto* card = Box("Card", root, {0, 815}, {1000, 250}, kGold, 32)->gameObject();
  card->GetComponent<engine::Image>()->SetRaycastTarget(true);
  // The face is 16 smaller than the card both ways, so a gold border of 8 shows on each side.
  auto* face = Box("Face", card, {0, 0}, {984, 234}, kDeep, 26)->gameObject();
  Label("Title", face, {0, -72}, {900, 56}, "云函数测试", 40, kGold, true);
  // The buttons are 290 wide with centres 320 apart, which leaves gaps of 30. The outer edges lie
  // at 465 from the centre, inside the face's half width of 492.
  test->Listen(PillButton("SetRank", face, {-320, 36}, {290, 96}, "setRank", kRed, kCream, 34)->onClick,
               [test] { test->CallSetRank(); });
  test->Listen(PillButton("SetUserData", face, {0, 36}, {290, 96}, "setUserData", kRed, kCream, 34)->onClick,
               [test] { test->CallSetUserData(); });
  test->Listen(PillButton("GetUserData", face, {320, 36}, {290, 96}, "getUserData", kRed, kCream, 34)->onClick,
               [test] { test->CallGetUserData(); });
  engine::Engine::MarkDirty();
}
