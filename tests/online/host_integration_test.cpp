// The host start-up, the user info, sharing, the host's video and the cloud test harness against a host that
// records what it is asked.
#include "HostFixture.h"

#include "online/WXCloudTest.h"
#include "engine/GameObject.h"

#include <fstream>

namespace hosttest {
namespace {

class HostIntegrationTest : public HostTest {
protected:
  // InitWXSDK only leaves a callback in fake->ready; calling it here with 0 plays the host
  // reporting itself ready. Whatever the start-up is to find, such as a screen size or a stored
  // area, has to be set before this call.
  void Ready() {
    HostBridge::Of(*gm).InitWXSDK();
    ASSERT_TRUE(fake->ready);
    fake->ready(0);
  }
};

TEST_F(HostIntegrationTest, TheUserInfoAreaCoversTheLowerHalfOfTheScreenInPixels) {
  struct Case {
    double w, h, ratio;
    int x, y, bw, bh;
    const char* line;
  };
  // At 400 x 800 and ratio 2 the canvas is 800 x 1600 pixels, so the area is 800 high and starts
  // at y 800. An odd height shows the rounding: half of 1601 is cut to 800, and y is 1601 - 800 =
  // 801, so the area still ends at the bottom edge. The log text is matched as it stands,
  // full-width colons included.
  const std::vector<Case> cases{
      {400, 800, 2, 0, 800, 800, 800, "canvasHeight - buttonHeight:800,canvasWith： 800,buttonHeight： 800,canvasHeight:1600"},
      {400, 1601, 1, 0, 801, 400, 800, "canvasHeight - buttonHeight:801,canvasWith： 400,buttonHeight： 800,canvasHeight:1601"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The fixture is set up and torn down by hand for each case, because a second start in the
    // same run would do nothing and create no second button.
    SetUp(); // a fresh manager: the host starts once per run
    fake->info = {c.w, c.h, c.w, c.h, c.ratio};
    engine::LogCapture log;
    Ready();
    ASSERT_EQ(fake->buttons.size(), 1u);
    const auto& b = fake->buttons[0];
    EXPECT_EQ(b.x, c.x);
    EXPECT_EQ(b.y, c.y);
    EXPECT_EQ(b.w, c.bw);
    EXPECT_EQ(b.h, c.bh);
    EXPECT_EQ(b.lang, "zh_CN");
    EXPECT_FALSE(b.credentials);
    EXPECT_TRUE(log.Contains(c.line));
    TearDown();
  }
  // Leaves a live fixture behind for the TearDown that GoogleTest runs after the body.
  SetUp();
}

TEST_F(HostIntegrationTest, TheReadyHostGetsTheCloudTheHideUploadAndOneRestore) {
  PlayerStore::SaveIntData("UserArea", 3);
  Ready();
  EXPECT_TRUE(fake->cloudStarted);
  EXPECT_EQ(fake->CallsNamed("getUserData"), 1);
  EXPECT_EQ(fake->CallsNamed("setRankData"), 1); // the stored area counts in the province sums
  ASSERT_EQ(fake->defaultShares.size(), 1u);
  ASSERT_EQ(fake->hide.size(), 1u);
  // Plays the host going to the background. The handler is registered already, but it may not
  // write while the cloud's record is still unknown.
  fake->hide[0]("onHide:ok");
  EXPECT_EQ(fake->CallsNamed("setUserData"), 0); // not before the cloud's first answer
  // An empty answer means that the cloud holds no record, and after it one write goes out.
  fake->Answer(true, "{}");
  EXPECT_EQ(fake->CallsNamed("setUserData"), 1);
  HostBridge::Of(*gm).InitWXSDK(); // a second start in the same run does nothing
  // The first getUserData has dropped out of the count by now, so 0 means that the second start
  // asked nothing.
  EXPECT_EQ(fake->CallsNamed("getUserData"), 0);
}

TEST_F(HostIntegrationTest, AllowingTheUserInfoGivesTheNameAndTheAreaGoesAway) {
  Ready();
  // Held here because the bridge drops its own button once the handler has run, and destroyed is
  // read after that.
  auto button = fake->lastButton;
  ASSERT_TRUE(button && button->handler);
  button->handler({"吉祥锦鲤", "http://127.0.0.1:9/v1/avatars/1.png"});
  EXPECT_EQ(gm->game().userName, "吉祥锦鲤");
  EXPECT_TRUE(button->destroyed);
  EXPECT_EQ(HostBridge::Of(*gm).infoButton, nullptr);
}

TEST_F(HostIntegrationTest, AOneRowShareTableAlwaysGivesThatRow) {
  const auto dir = dir_ / "assets";
  std::filesystem::create_directories(dir / "Configs");
  // The whole Configs folder is copied so that the other tables stay available; only the share
  // table is replaced below.
  std::filesystem::copy(std::string(BLESSING_ASSETS_DIR) + "/Configs", dir / "Configs",
                        std::filesystem::copy_options::recursive);
  {
    // The inner block closes the stream, so the table is completely written before anything loads
    // it.
    std::ofstream out(dir / "Configs/Json/ShareConfig.json");
    out << R"({"info": [{"id": 7, "Content": "只此一条", "ImageURL": "Share/share2.png"}]})";
  }
  // The root moves before the loader is cleared, so tables loaded from here on come from the
  // copied folder.
  engine::Resources::SetRoot(dir.string());
  ConfigLoader::Clear();
  // Drawn repeatedly, since one draw could miss a range that reaches past the single row.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(HostBridge::Of(*gm).GetRandomShareCfg()->id, 7);
  gm->game().OnShareClick();
  ASSERT_EQ(fake->shares.size(), 1u);
  EXPECT_EQ(fake->shares[0], (std::pair<std::string, std::string>{"只此一条", "Share/share2.png"}));
}

TEST_F(HostIntegrationTest, AShareBehaviourReportsARewardOnlyForAZeroShareValue) {
  std::shared_ptr<host::RewardedVideoAd> video;
  ASSERT_TRUE(HostBridge::Of(*gm).LoadAd("unit", nullptr, video));
  HostBridge::Of(*gm).AdReportShareBehavior(video, 0);
  HostBridge::Of(*gm).AdReportShareBehavior(video, 5);
  const auto& r = fake->lastVideo->reports;
  ASSERT_EQ(r.size(), 2u);
  // These three values are the same in both reports; only the share value and the reward follow
  // the argument: 0 gives reward 1, and 5 gives reward 0.
  for (const auto& b : r) {
    EXPECT_EQ(b.operation, 2);
    EXPECT_EQ(b.currentShow, 0);
    EXPECT_EQ(b.strategy, 1);
  }
  EXPECT_EQ(r[0].shareValue, 0);
  EXPECT_EQ(r[0].rewardValue, 1);
  EXPECT_EQ(r[1].shareValue, 5);
  EXPECT_EQ(r[1].rewardValue, 0);
}

TEST_F(HostIntegrationTest, TheHostVideoPaysOnlyWhenWatchedAndOffersAShareOnError) {
  int rewards = 0;
  struct Case {
    const char* how;
    int rewards, shares;
  };
  for (const Case& c : {Case{"watched", 1, 0}, Case{"closed early", 0, 0}, Case{"error", 0, 1}}) {
    SCOPED_TRACE(c.how);
    // The three cases share one game, so the counter and the recorded shares start from zero in
    // each round.
    rewards = 0;
    fake->shares.clear();
    gm->game().ShowHostRewardedVideo([&] { ++rewards; });
    // The video does not end by itself: the test calls onError, or onClose with true for watched
    // to the end and false for closed early. In the error case onClose is never called, so the
    // share has to come from the error alone.
    auto video = fake->lastVideo;
    ASSERT_EQ(video->shows, 1);
    engine::LogCapture log;
    if (std::string(c.how) == "error")
      video->onError("1004");
    else
      video->onClose(std::string(c.how) == "watched");
    EXPECT_EQ(rewards, c.rewards);
    EXPECT_EQ(static_cast<int>(fake->shares.size()), c.shares);
    if (c.shares) {
      EXPECT_TRUE(log.Contains("ad error:1004"));
    }
  }
}

TEST_F(HostIntegrationTest, TheRankingAnswerKeepsItsGoodRowsAndNoDataIsAnEmptyList) {
  // The second row has a number for its area, and the third has the score 2^32, which does not fit
  // an int and would become 0 if cut to 32 bits. Both rows are dropped and their neighbours stay,
  // so two of the four rows are left, in their order.
  auto rows = RankRowsOf(R"({"data": [{"area": "广东", "score": 5}, {"area": 3, "score": 1},
                                      {"area": "湖南", "score": 4294967296}, {"area": "浙江", "score": 2}]})");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].area, "广东");
  EXPECT_EQ((*rows)[1].score, 2);
  // None of these has an array under "data": it is missing, an object, in a document that is
  // itself an array, or in text that is not JSON. The result is then no value at all, which
  // differs from a vector without rows.
  for (const char* none : {"{}", R"({"data": {"area": "广东"}})", "[1]", "not json"}) EXPECT_FALSE(RankRowsOf(none)) << none;

  // Starts with a row in it, so the empty value at the end can only come from the second callback.
  std::optional<std::vector<RankData>> got{std::vector<RankData>{{"x", 1}}};
  bool called = false;
  gm->game().CallGetAreaRank([&](std::optional<std::vector<RankData>> r) {
    called = true;
    got = std::move(r);
  });
  fake->Answer(false, "HTTP 500");
  EXPECT_FALSE(called); // a failed call leaves the rows as they are
  gm->game().CallGetAreaRank([&](std::optional<std::vector<RankData>> r) {
    called = true;
    got = std::move(r);
  });
  EXPECT_EQ(fake->calls.back().data, R"({"content":"haha"})");
  fake->Answer(true, "{}");
  EXPECT_TRUE(called);
  EXPECT_FALSE(got);
}

TEST_F(HostIntegrationTest, TheStoredAreaGoesToTheRankingByNameAndNoneIsUnknown) {
  struct Case {
    int area;
    const char* content;
  };
  // Area 0 stands for no area and is sent as 未知, while 19 is sent as its name. The body is
  // compared as text, so its spacing counts too.
  for (const Case& c : {Case{0, R"({"content":"未知"})"}, Case{19, R"({"content":"广东"})"}}) {
    PlayerStore::SaveIntData("UserArea", c.area);
    gm->game().CallSetAreaRank();
    ASSERT_FALSE(fake->calls.empty());
    EXPECT_EQ(fake->calls.back().name, "setRankData");
    EXPECT_EQ(fake->calls.back().data, c.content);
  }
}

TEST_F(HostIntegrationTest, TheCloudTestSendsItsSamplesAndLogsTheAnswers) {
  RegisterCloudTest();
  auto* object = run->Object("Test");
  auto* test = object->AddComponent<WXCloudTest>();
  // One frame lets the new component start; the cloud and the hide handler checked below come from
  // that.
  Frames(1);
  EXPECT_TRUE(fake->cloudStarted);
  ASSERT_EQ(fake->hide.size(), 1u);

  engine::LogCapture log;
  test->CallSetUserData();
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  const auto record = Data(fake->calls.back());
  std::vector<std::string> names;
  for (auto& [k, v] : record.items()) names.push_back(k);
  ASSERT_EQ(names.size(), 19u);
  // AudioOpen is in the record too and would sort before BlessingCnt, so this also shows that the
  // members keep the order they were written in and are not sorted by name.
  EXPECT_EQ(names.front(), "BlessingCnt");
  EXPECT_EQ(names.back(), "UserArea");
  // Numbers travel as decimal text, and a member without a value travels as an empty string
  // instead of being left out.
  EXPECT_EQ(record["BlessingCnt"], "10");
  EXPECT_EQ(record["Level"], "3");
  EXPECT_EQ(record["BlessingContents"], "愿望：1");
  EXPECT_EQ(record["AudioOpen"], "");
  fake->Answer(true, "{\"ok\":true}");
  EXPECT_TRUE(log.Contains("success"));
  EXPECT_TRUE(log.Contains("complete"));

  test->CallSetRank();
  EXPECT_EQ(fake->calls.back().data, R"({"content":"haha"})");
  fake->Answer(false, "HTTP 500");
  EXPECT_TRUE(log.Contains("fail"));

  test->CallGetUserData();
  // Cleared just before the answer, so the exact list below holds the lines of this one answer, in
  // order.
  log.Clear();
  fake->Answer(true, "{}");
  std::vector<std::string> lines;
  for (const auto& l : log.Lines()) lines.push_back(l.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"success", "{}", " 数据库无数据", "complete"}));
}

} // namespace
} // namespace hosttest
