/*
 * Checks that a music handler starts its source when it is silent, leaves it alone when it already
 * plays, and logs an error when it has none. The fixture gives the test a fresh engine,
 * preferences in a new temporary directory and an empty record of played sounds. The test then
 * calls the handler three times on one component, so each step builds on the state the step before
 * it left.
 */
#include "core/GameManager.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "fx/BGMContinue.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace engine;

namespace {
class BGMContinueTest : public ::testing::Test {
protected:
  void SetUp() override {
    Engine::Reset();
    PlayerPrefs::Close();
    char tmpl[] = "/tmp/fx-bgm-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template must be a writable array.
    ASSERT_TRUE(mkdtemp(tmpl));
    dataDir_ = tmpl;
    ASSERT_TRUE(PlayerPrefs::Open(dataDir_, nullptr));
    Resources::SetRoot(BLESSING_ASSETS_DIR);
    run = std::make_unique<TestGame>();
    run->game.services = {.screens = &screens_};
    AudioDevice::ClearRecorded();
  }
  void TearDown() override {
    Engine::Reset();
    run.reset();
    PlayerPrefs::Close();
    std::filesystem::remove_all(dataDir_);
  }
  std::string dataDir_;
  std::unique_ptr<TestGame> run;
  RecordingScreens screens_;
};
} // namespace

TEST_F(BGMContinueTest, MusicHandlerResumesOnlyWhatStopped) {
  GameObject* o = GameObject::Create("Music");
  auto* source = o->AddComponent<AudioSource>();
  auto clip = std::make_shared<AudioClip>();
  clip->name = "Audio/Bgm/Main";
  source->clip = clip;
  source->loop = true;
  auto* c = o->AddComponent<BGMContinue>();
  c->bgm = source;
  {
    LogCapture log;
    c->OnShowBgm();
    // The log gives the state found before the start, hence False although the source plays
    // afterwards.
    EXPECT_TRUE(log.Contains("bgm.isPlaying:False"));
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(AudioDevice::Recorded().size(), 1u);
  }
  {
    LogCapture log;
    c->OnShowBgm();
    EXPECT_TRUE(log.Contains("bgm.isPlaying:True"));
    EXPECT_EQ(AudioDevice::Recorded().size(), 1u); // not started twice
  }
  // Without a source: one error line, nothing else.
  c->bgm = nullptr;
  LogCapture log;
  c->OnShowBgm();
  EXPECT_EQ(log.Errors().size(), 1u);
}
