/*
 * Gives scene tests an emptied engine, a panel manager of their own and an assets root they can
 * switch. SetUp registers the component types once per process, resets the engine and points the
 * loader at the default folder; a test may redirect it later through UseAssets. TearDown resets
 * the scene while the manager still lives, so panels that go can report to it.
 */
#pragma once
// A scene with a "Canvas", a panel manager of the test's own and an assets folder of the test's own (or the
// game's).
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"
#include "ui/UIComponents.h"
#include "ui/UIManager.h"
#include "engine/Feedback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

inline void RegisterAllForTests() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::RegisterWidgetComponents();
  engine::RegisterFeedbackComponents();
  RegisterUIComponents();
}

// A temporary assets folder; files are written by path without extension.
class TempAssets {
public:
  TempAssets() {
    // The process id separates test runs going on at once and the counter separates objects within
    // one run: the third folder ends in "-3".
    static int n = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("blessing-ui-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    std::filesystem::create_directories(dir_);
  }
  ~TempAssets() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Write(const std::string& path, const std::string& text) const {
    auto file = dir_ / path;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // later load; an existing file is overwritten.
    std::ofstream(file) << text;
  }
  std::string dir() const { return dir_.string(); }

private:
  std::filesystem::path dir_;
};

class SceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterAllForTests();
    engine::Engine::Reset();
    ui = std::make_unique<UIManager>();
    UseAssets(BLESSING_ASSETS_DIR);
  }
  void TearDown() override {
    engine::Engine::Reset();
    ui.reset();
    engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
    engine::Resources::ClearCache();
  }
  static void UseAssets(const std::string& dir) {
    engine::Resources::SetRoot(dir);
    // Without this, an entry cached under the previous root could answer for the new one.
    engine::Resources::ClearCache();
  }
  engine::GameObject* MakeCanvas() {
    auto* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    return canvas;
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Get().Frame(1.0f / 60);
  }
  std::unique_ptr<UIManager> ui;
};
