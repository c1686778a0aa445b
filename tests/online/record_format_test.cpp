// The record format as the game reads it: the verdict of the game's restore on edge-case records, and the
// answer shapes of the record functions (the write's body with its base version, the answers read back).
#include "HostFixture.h"

#include "protocol/Answers.h"
#include "protocol/Record.h"
#include "protocol/Routes.h"
#include "tests/support/RecordCases.h"

#include <fmt/format.h>

namespace hosttest {
namespace {

using nlohmann::json;

class RecordFormatTest : public HostTest {};

// The start's checks raise these counters to their floors (a restore runs the start again).
int FloorAtStart(std::string_view member) {
  // A record with Level 0 is sound, for example, yet reads back as 1 after the restore.
  if (member == "Level" || member == "ClickReward") return 1;
  if (member == "BlessingCnt" || member == "RedBag") return 0;
  // The lowest int means no floor: the maximum of it and a value is that value.
  return INT32_MIN;
}

TEST_F(RecordFormatTest, TheRestoreTakesASoundRecordWholeAndLeavesTheStoreAsItWasForAnyOther) {
  for (const auto& c : recordcases::RecordCases()) {
    SCOPED_TRACE(c.what);
    // Each case starts from an emptied store that the game has filled with its own start values;
    // before holds exactly that state.
    engine::PlayerPrefs::DeleteAll();
    gm->GameInit();
    const GameUserData before = HostBridge::CollectUserData();
    const json data = json::parse(c.json);
    GameUserData read;
    std::string why;
    // The verdict is asked for directly first, then the same data goes through the game's own
    // answer path, and the two must agree.
    EXPECT_EQ(GameUserData::FromJson(data, read, why), c.sound) << why;

    HostBridge::Of(*gm).OnUserDataAnswer(json{{"data", data}, {"version", 3}}.dump());
    fake->calls.clear();
    const GameUserData after = HostBridge::CollectUserData();
    // This state is static, so it also has to be false again when an unsound case follows a sound
    // one.
    EXPECT_EQ(HostBridge::cloudSynced(), c.sound);
    // One bad member rejects the record as a whole, so not even its good members may have reached
    // the store.
    if (!c.sound) {
      EXPECT_EQ(after, before);
      continue;
    }
    for (const auto& m : GameUserData::Members()) {
      SCOPED_TRACE(m.name);
      if (m.field == &GameUserData::RandomTitles) continue; // a row naming no title of the tables is drawn anew
      // get_ref throws if the member is not a string; a sound record carries its numbers as text
      // too.
      const std::string& sent = data[m.name].get_ref<const std::string&>();
      int n = 0;
      // Text comes back as sent. A number is parsed, raised to its floor and written out again:
      // Level "0" gives max(0, 1) and is stored as "1". In the comma expression ParseDecimal fills
      // n, its own result is dropped, and n is the value used.
      if (!m.isInt)
        EXPECT_EQ(after.*m.field, sent);
      else if (sent.empty())
        EXPECT_EQ(after.*m.field, before.*m.field); // no value: the stored one stays
      else
        EXPECT_EQ(after.*m.field, std::to_string(std::max((GameUserData::ParseDecimal(sent, n), n), FloorAtStart(m.name))));
    }
  }
}

TEST_F(RecordFormatTest, AWriteCarriesItsBaseVersionAndTheAnswersReadBackOnlyInTheirShapes) {
  const std::string record = HostBridge::CollectUserData().ToJson();
  struct Body {
    bool conditional;
    std::optional<std::int64_t> base;
  };
  // The flag and the version travel separately, because a conditional write without a base version
  // must not be read as an unconditional one.
  for (const Body& b : {Body{true, 7}, Body{true, std::nullopt}, Body{false, std::nullopt}}) {
    const json body = json::parse(protocol::SetUserDataBody(record, b.conditional, b.base));
    protocol::SetUserDataRequest read;
    ASSERT_EQ(protocol::ReadSetUserDataRequest(body, read), "");
    EXPECT_EQ(read.conditional, b.conditional);
    EXPECT_EQ(read.baseVersion, b.base);
    // The version data in the body must not leak into the record, whose canonical text has to
    // equal what was sent.
    EXPECT_EQ(protocol::CanonicalRecord(read.record), record);
  }

  std::string why;
  // "{}" is a valid answer that holds no record, so the outer value is there and the inner one is
  // empty. The broken texts further down give no outer value at all.
  EXPECT_FALSE(protocol::ReadCloudRecord("{}", why)->record);
  const auto got = protocol::ReadCloudRecord(protocol::GetUserDataAnswer(record, 4), why);
  ASSERT_TRUE(got && got->record);
  EXPECT_EQ(got->version, 4);
  const auto stored = protocol::ReadSetUserDataAnswer(protocol::SetUserDataAnswer(5), why);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->stored);
  EXPECT_EQ(stored->version, 5);
  // A conflict is a readable answer, not an error: stored is false, and the current record comes
  // along with its version.
  const auto refused = protocol::ReadSetUserDataAnswer(protocol::ConflictAnswer(record, 6), why);
  ASSERT_TRUE(refused && refused->current.record);
  EXPECT_FALSE(refused->stored);
  EXPECT_EQ(refused->version, 6);
  // A page that is not JSON, a record cut off halfway, and a whole record without its version.
  const std::string html = "<html>portal</html>", cut = record.substr(0, record.size() / 2),
                    noVersion = "{\"data\":" + record + "}";
  for (const std::string& text : {html, cut, noVersion}) EXPECT_FALSE(protocol::ReadCloudRecord(text, why)) << text;
  for (const std::string& text : {html, cut, noVersion, std::string("{}"), std::string("{\"ok\":true}")})
    EXPECT_FALSE(protocol::ReadSetUserDataAnswer(text, why)) << text;
}

TEST_F(RecordFormatTest, ARecordOfFiveHundredLongWishesFitsARecordBodyAndComesBackWhole) {
  std::vector<std::string> wishes;
  std::string long45;
  for (int i = 0; i < 45; ++i) long45 += "福";
  // The number makes each wish different. 福 takes three bytes in UTF-8, so a wish has 3 + 45 * 3 =
  // 138 bytes and the 500 together 69000, before quotes and separators.
  for (int i = 0; i < 500; ++i) wishes.push_back(fmt::format("{0:03}", i) + long45);
  PlayerStore::SaveStringListData("BlessingContents", wishes);
  PlayerStore::SaveIntData("Level", 2);
  // The cloud holds nothing, so the game sends up its own record.
  HostBridge::Of(*gm).OnUserDataAnswer("{}");
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  const std::string body = fake->calls.back().data;
  EXPECT_GT(body.size(), protocol::kMaxBodyBytes);
  EXPECT_LT(body.size(), protocol::kMaxRecordBodyBytes);
  fake->Answer(true, protocol::SetUserDataAnswer(1));
  // Another device's answer of the same record restores every wish.
  json sent = json::parse(body);
  // The body is the record plus its base version; without that member it is the record an answer
  // carries.
  sent.erase("baseVersion");
  engine::PlayerPrefs::DeleteAll();
  gm->GameInit();
  HostBridge::Of(*gm).OnUserDataAnswer(protocol::GetUserDataAnswer(sent.dump(), 1));
  EXPECT_EQ(PlayerStore::GetStringListData("BlessingContents"), wishes);
}

} // namespace
} // namespace hosttest
