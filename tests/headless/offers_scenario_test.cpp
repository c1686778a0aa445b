// The main screen's offers played through the headless driver, on an ad table of the test's own (no quiet
// periods, chances that come up at once, short effects): the blessing multiplier taken, the cat's gift
// declined and taken later from its countdown, and two red-bag rains in a row.
#include "GameFixture.h"

#include "../offers/assets_mirror.h"
#include "ads/AdEffect.h"
#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/Widgets.h"
#include "panels/GamePanel.h"
#include "panels/RedBagRainPanel.h"
#include "ui/UIManager.h"

namespace headlesstest {
namespace {

using offerstest::AdRow;

// A first run up to the main screen: accept the notice, confirm the login, close the ready notice.
constexpr const char* kToMainScreen = R"(
frames 3
tap Privacy/Frame/Buttons/agreeBtn
frames 30
login confirm
wait 2
tap ReadyPanel.closeBtn
frames 2
expect GamePanel shown
)";

// The video plays to its end, then its end card closes itself.
constexpr const char* kWatchVideo = "wait 9\n";

std::string Repeat(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + "\n";
  return out;
}

std::string Printed(const std::string& out, const std::string& widget) {
  const std::string head = widget + " = ";
  const auto at = out.rfind(head);
  if (at == std::string::npos) return "<not printed>";
  const auto end = out.find('\n', at);
  return out.substr(at + head.size(), end - at - head.size());
}

// Rows of offers that never come up (a chance of 0), for the offers a scenario does not play.
const std::string kNoBlessing = AdRow(1, 1, 0, 60, "3", 12, 5, "");
const std::string kNoRain = AdRow(2, 2, 0, 300, "10", 10, 10, "");
const std::string kNoCat = AdRow(3, 3, 0, 90, "100,300", 0, 15, "");

class OffersScenario : public GameTest {
protected:
  // A new run on the same fresh data directory, with the ad table's three rows replaced.
  void StartWith(const std::string& bless, const std::string& rain, const std::string& cat) {
    assetsDir = offerstest::AssetsWith({{"Configs/Json/AdConfig.json", offerstest::Table({bless, rain, cat})}});
    boot::Options o = game->options();
    o.assetsDir = assetsDir;
    o.width = 270; // a small frame: these scenarios look at the game's state, not its pictures
    o.height = 480;
    game.reset();
    game = std::make_unique<boot::HeadlessGame>(o);
    ASSERT_TRUE(game->Start()) << game->error();
    ASSERT_EQ(Run(kToMainScreen), 0) << err.str();
  }
  void TearDown() override {
    GameTest::TearDown();
    std::error_code ec;
    if (!assetsDir.empty()) std::filesystem::remove_all(assetsDir, ec);
  }
  GamePanel* Main() const { return dynamic_cast<GamePanel*>(game->run()->game.ui.FindPanel(UIPanelType::GamePanel)); }
  // The floating text the last tap showed.
  engine::Text* LastFloat() const {
    engine::Text* found = nullptr;
    GamePanel* main = Main();
    for (int i = 0; main && i < main->addParent->childCount(); ++i)
      if (main->addParent->GetChild(i)->activeSelf())
        found = main->addParent->GetChild(i)->GetComponentInChildren<engine::Text>(true);
    return found;
  }
  int Points() const { return game->run()->game.progression.CurClickCnt; }

  std::string assetsDir;
};

TEST_F(OffersScenario, ABlessingOfferTakenMultipliesTapsForItsTimeThenEnds) {
  StartWith(AdRow(1, 1, 100, 60, "3", 6, 5, ""), kNoRain, kNoCat);
  // The offer comes up with the first tap, and waits until the player pauses: no tap is caught by it.
  ASSERT_EQ(Run("tap GamePanel.goBtn\n"
                "frames 6\n"
                "expect BlessAdPanel none\n"
                "wait 1\n"
                "expect BlessAdPanel shown\n"
                "expect BlessAdPanel.content 3\n"
                "expect BlessAdPanel.timeTxt 6\n"
                "expect GamePanel.blessingCnt 1/10\n"
                "wait 0.5\n"
                "tap BlessAdPanel.adBtn\n"
                "expect BlessAdPanel hidden\n" +
                std::string(kWatchVideo) +
                "expect GamePanel.AdBar/BlessAd active\n"
                "expect GamePanel.AdBar/BlessAd/Title 祈福×3中\n"
                "expect GamePanel.catEffect active\n"
                "tap GamePanel.goBtn\n"
                "expect GamePanel.blessingCnt 4/10\n"),
            0)
      << err.str();
  ASSERT_NE(LastFloat(), nullptr);
  EXPECT_EQ(LastFloat()->text(), "+3");
  EXPECT_EQ(LastFloat()->fontSize(), 120);
  EXPECT_EQ(game->run()->game.offers.blessAdRatio, 3);

  // Six seconds after the reward (the video's end) the effect is over: taps are worth one point again.
  ASSERT_EQ(Run("wait 3\n"
                "expect GamePanel.AdBar/BlessAd inactive\n"
                "expect GamePanel.catEffect inactive\n"
                "tap GamePanel.goBtn\n"
                "expect GamePanel.blessingCnt 5/10\n"),
            0)
      << err.str();
  EXPECT_EQ(LastFloat()->text(), "+1");
  EXPECT_EQ(LastFloat()->fontSize(), 72);
  EXPECT_EQ(Run("expect BlessAdPanel hidden\n"), 0) << "cooling down: no offer yet. " << err.str();
}

TEST_F(OffersScenario, AnOfferWaitsWhilePrayingAndNeverOpensOverAnotherScreen) {
  StartWith(AdRow(1, 1, 100, 60, "3", 6, 5, ""), kNoRain, kNoCat);
  // The offer comes up with a tap, and the player opens the settings at once: it waits for the main screen.
  ASSERT_EQ(Run("tap GamePanel.goBtn\n"
                "frames 2\n"
                "tap GamePanel.settingBtn\n"
                "wait 2\n"
                "expect SettingPanel shown\n"
                "expect BlessAdPanel none\n"
                "tap SettingPanel.close\n"
                "wait 1\n"
                "expect BlessAdPanel shown\n"
                "tap BlessAdPanel.cancelBtn\n"
                "wait 6\n"),
            0)
      << err.str();
  // Quick taps once the declined offer is gone: it comes up with the first, yet every tap counts.
  ASSERT_EQ(Run(Repeat("tap GamePanel.goBtn\nframes 4", 8) +
                "expect BlessAdPanel hidden\n"
                "expect GamePanel.blessingCnt 9/10\n"
                "wait 1\n"
                "expect BlessAdPanel shown\n"),
            0)
      << err.str();
}

TEST_F(OffersScenario, ACatOfferDeclinedIsTakenLaterFromItsCountdown) {
  StartWith(kNoBlessing, kNoRain, AdRow(3, 3, 100, 90, "100,300", 0, 6, ""));
  ASSERT_EQ(Run("tap GamePanel.cat\n"
                "wait 1\n"
                "expect CatAdPanel none\n" // nothing before the run's first pray tap
                "tap GamePanel.goBtn\n"
                "wait 1\n"
                "tap GamePanel.cat\n"
                "expect CatAdPanel shown\n"
                "print CatAdPanel.content\n"
                "wait 0.5\n"
                "tap CatAdPanel.cancelBtn\n"
                "expect CatAdPanel hidden\n"
                "expect GamePanel.AdBar/CatCancel active\n"
                "expect GamePanel.catEffect active\n"
                "wait 2\n"
                "tap GamePanel.cat\n"
                "expect CatAdPanel hidden\n"
                "tap GamePanel.AdBar/CatCancel\n"
                "expect CatAdPanel shown\n"
                "print CatAdPanel.content\n"),
            0)
      << err.str();
  const int points = std::stoi(Printed(out.str(), "CatAdPanel.content"));
  EXPECT_GE(points, 100);
  EXPECT_LE(points, 300);
  ASSERT_EQ(Run("wait 0.5\n"
                "tap CatAdPanel.adBtn\n" +
                std::string(kWatchVideo) +
                "expect GamePanel.AdBar/CatCancel inactive\n"
                "expect GamePanel.catEffect inactive\n"
                "print GamePanel.Top/Level/LumpText/Label\n"),
            0)
      << err.str();
  EXPECT_EQ(Printed(out.str(), "GamePanel.Top/Level/LumpText/Label"), "+" + std::to_string(points))
      << "the lump shows the gift's points, not the needs of the levels it crossed";
  // The points went through the levels: each level of 10 points gave a red bag.
  auto* gm = game->run()->game.manager;
  EXPECT_GT(gm->game().progression.CurLevel, 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("RedBag", 0), gm->game().progression.CurLevel - 1);
  EXPECT_EQ(Run("expect GamePanel.blessingCnt " + std::to_string(gm->game().progression.CurClickCnt) + "/" +
                std::to_string(gm->game().progression.CurNeedExp) + "\nexpect GamePanel.redBag active\n"),
            0)
      << "the main screen was redrawn: " << err.str();
  EXPECT_TRUE(gm->game().adEffect->Of(AdEffect::OfferType::Cat).cd);
}

TEST_F(OffersScenario, TwoRedBagRainsFromTheirRollsToTheirResults) {
  StartWith(kNoBlessing, AdRow(2, 2, 100, 1, "10", 3, 10, ""), kNoCat);
  auto* gm = game->run()->game.manager;
  // Two levels, two red bags; the first one's title closes into the rain.
  ASSERT_EQ(Run(Repeat("tap GamePanel.goBtn", 20) +
                "expect GamePanel.redBag/Text x2\n"
                "wait 0.5\n"
                "tap GamePanel.redBag\n"
                "wait 1\n"
                "tap GetBlessNamePanel.closeBtn\n"
                "frames 2\n"
                "expect RedBagRainPanel shown\n"
                "expect GamePanel.AdBar/RedBagAd active\n"
                "expect RedBagRainPanel.redBag/Text +0\n"
                "expect RedBagRainPanel.countdown 3\n"),
            0)
      << err.str();
  ASSERT_GE(gm->game().audio.bgms.size(), 2u);
  EXPECT_EQ(gm->game().audio.bgmAudio->clip, gm->game().audio.bgms[1]) << "the rain's own music";

  const auto ownedBefore = PlayerStore::GetDicIntData("HadTitle");
  ASSERT_EQ(Run("wait 0.5\ntap RedBagRainPanel.startBtn\n" + Repeat("tap RedBagRainPanel.getBtn", 30) +
                "expect RedBagRainPanel.rainTran active\n"
                "wait 3.5\n"
                "expect RedBagRainPanel.rainTran inactive\n"
                "expect RedBagRainPanel.resultTran active\n"
                "print RedBagRainPanel.resultCnt\n"),
            0)
      << err.str();
  auto* rain = dynamic_cast<RedBagRainPanel*>(game->run()->game.ui.FindPanel(UIPanelType::RedBagRainPanel));
  ASSERT_NE(rain, nullptr);
  ASSERT_GT(rain->getCnts, 0) << "thirty taps at the shipped chance catch something";
  EXPECT_EQ(Printed(out.str(), "RedBagRainPanel.resultCnt"), "本轮抢到" + std::to_string(rain->getCnts) + "个红包");
  // Stored before the result is closed: every title won is owned that many more times, and the row's
  // titles among them are lit.
  const auto owned = PlayerStore::GetDicIntData("HadTitle");
  const auto stored = PlayerStore::GetDicStringData("RandomTitles");
  int won = 0;
  for (const auto& [id, n] : rain->lastResult()) {
    won += n;
    const int* before = ownedBefore.Find(id);
    ASSERT_NE(owned.Find(id), nullptr);
    EXPECT_EQ(*owned.Find(id), (before ? *before : 0) + n) << "title " << id;
    auto title = ConfigLoader::GetConfig<TitleConfig>(id);
    ASSERT_TRUE(title);
    if (const std::string* lit = stored.Find(title->Name)) {
      EXPECT_EQ(*lit, "1") << title->Name;
    }
  }
  EXPECT_EQ(won, rain->getCnts);
  ASSERT_EQ(Run("wait 1\ntap RedBagRainPanel.okBtn\nexpect RedBagRainPanel hidden\n"), 0) << err.str();
  EXPECT_EQ(gm->game().audio.bgmAudio->clip, gm->game().audio.bgms[0]);

  // The second red bag: a second rain that starts afresh and ends once.
  const auto ownedAfterFirst = PlayerStore::GetDicIntData("HadTitle");
  ASSERT_EQ(Run("wait 3\n"
                "tap GamePanel.redBag\n"
                "wait 1\n"
                "tap GetBlessNamePanel.closeBtn\n"
                "frames 2\n"
                "expect RedBagRainPanel shown\n"
                "expect RedBagRainPanel.redBag/Text +0\n"
                "expect RedBagRainPanel.startBtn active\n"
                "expect RedBagRainPanel.resultTran inactive\n"
                "expect RedBagRainPanel.countdown 3\n"
                "wait 0.5\ntap RedBagRainPanel.startBtn\n" +
                Repeat("tap RedBagRainPanel.getBtn", 6) + "wait 3.5\nexpect RedBagRainPanel.resultTran active\n"),
            0)
      << err.str();
  const auto ownedAfterSecond = PlayerStore::GetDicIntData("HadTitle");
  int added = 0;
  for (const auto& [id, n] : ownedAfterSecond) {
    const int* before = ownedAfterFirst.Find(id);
    added += n - (before ? *before : 0);
  }
  EXPECT_EQ(added, rain->getCnts + 1) << "the second red bag's title and each catch of the second rain, once";
}

} // namespace
} // namespace headlesstest
