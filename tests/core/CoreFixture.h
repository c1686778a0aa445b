#pragma once
// A fresh run for each test: the player store in a temp data directory, the real designer tables (or a copy
// with some tables replaced), panel pushes recorded instead of shown.
#include "config/ConfigLoader.h"
#include "config/Util.h"
#include "core/GameManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "tests/support/FakeServices.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace coretest {

namespace fs = std::filesystem;

inline std::string MakeTempDir(const char* what) {
  std::string tmpl = std::string("/tmp/core-") + what + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

class CoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::PlayerPrefs::Close();
    dataDir_ = MakeTempDir("data");
    ASSERT_FALSE(dataDir_.empty());
    std::string error;
    ASSERT_TRUE(engine::PlayerPrefs::Open(dataDir_, &error)) << error;
    UseTables({});
    game = std::make_unique<Game>();
    game->services = {.screens = &screens};
    engine::Random::Seed(12345);
  }

  void TearDown() override {
    engine::Engine::Reset();
    game.reset();
    engine::PlayerPrefs::Close();
    std::error_code ec;
    fs::remove_all(dataDir_, ec);
    if (!assetsDir_.empty()) fs::remove_all(assetsDir_, ec);
    UseAssets(BLESSING_ASSETS_DIR);
  }

  static void UseAssets(const std::string& root) {
    engine::Resources::SetRoot(root);
    engine::Resources::ClearCache();
    ConfigLoader::Clear();
  }

  // A copy of the real tables with the given ones ("LevelConfig" -> JSON text) replaced, and designer data
// whose cats have no pictures, so that the tests do not depend on the art.
  void UseTables(const std::map<std::string, std::string>& replaced) {
    if (assetsDir_.empty()) assetsDir_ = MakeTempDir("assets");
    const fs::path real = BLESSING_ASSETS_DIR;
    for (const auto& entry : fs::directory_iterator(real)) {
      fs::path to = fs::path(assetsDir_) / entry.path().filename();
      const auto name = entry.path().filename();
      if (name == "Configs" || name == "Data" || fs::exists(fs::symlink_status(to))) continue;
      fs::create_directory_symlink(entry.path(), to);
    }
    fs::path json = fs::path(assetsDir_) / "Configs" / "Json";
    fs::create_directories(json);
    for (const auto& entry : fs::directory_iterator(real / "Configs" / "Json"))
      fs::copy_file(entry.path(), json / entry.path().filename(), fs::copy_options::overwrite_existing);
    fs::create_directories(fs::path(assetsDir_) / "Data");
    std::ofstream(fs::path(assetsDir_) / "Data" / "GameData.json", std::ios::trunc)
        << R"({"CatInfoes": [{"id": 1}, {"id": 2}, {"id": 3}, {"id": 4}], "WishCost": 1})";
    for (const auto& [table, text] : replaced) std::ofstream(json / (table + ".json"), std::ios::trunc) << text;
    UseAssets(assetsDir_);
  }

  // Creates the manager as the scene does, for the test's run: its creation hook runs the start-up at once.
  GameManager* Make() {
    auto* go = engine::GameObject::Create("GameManager", nullptr, game.get());
    return go->AddComponent<GameManager>();
  }

  // Level rows held by the manager, bypassing the table: {range, need}.
  static std::vector<Progression::LevelRow> Levels(std::initializer_list<std::pair<const char*, int>> rows) {
    std::vector<Progression::LevelRow> out;
    int id = 1;
    for (const auto& [range, need] : rows) {
      auto row = std::make_shared<LevelConfig>();
      row->id = id++;
      row->LevelRange = range;
      row->ClickCnt = need;
      row->DropID = 2;
      out.push_back(row);
    }
    return out;
  }

  // Commits of the store during fn, counted from the write-ahead log (emptied first by Flush).
  int CommitsDuring(const std::function<void()>& fn) {
    engine::PlayerPrefs::Flush();
    fn();
    const std::string wal = testsupport::ReadFile(dataDir_ + "/prefs.sqlite-wal");
    if (wal.size() < 32) return 0;
    auto be32 = [&](std::size_t at) {
      return (uint32_t(uint8_t(wal[at])) << 24) | (uint32_t(uint8_t(wal[at + 1])) << 16) |
             (uint32_t(uint8_t(wal[at + 2])) << 8) | uint32_t(uint8_t(wal[at + 3]));
    };
    const uint32_t pageSize = be32(8), salt1 = be32(16), salt2 = be32(20);
    int commits = 0;
    for (std::size_t at = 32; at + 24 + pageSize <= wal.size(); at += 24 + pageSize)
      if (be32(at + 8) == salt1 && be32(at + 12) == salt2 && be32(at + 4) != 0) ++commits;
    return commits;
  }

  static std::optional<std::string> StoredText(const std::string& key) { return engine::PlayerPrefs::GetString(key); }
  static int StoredInt(const std::string& key, int def = -999) { return engine::PlayerPrefs::GetInt(key, def); }

  std::string dataDir_, assetsDir_;
  RecordingScreens screens;
  std::vector<UIPanelType>& pushed = screens.pushed;
  std::unique_ptr<Game> game; // the test's run
};

} // namespace coretest
