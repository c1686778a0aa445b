// The record format as the game reads it: the verdict of the game's restore on edge-case records, and the
// answer shapes of the record functions (the write's body with its base version, the answers read back).
#include "HostFixture.h"

#include "protocol/Answers.h"
#include "protocol/Record.h"
#include "protocol/Routes.h"

#include <fmt/format.h>

namespace recordcases {

// Edge-case records and the verdict both the service and the game give them.
struct RecordCase {
  const char* what;
  std::string json; // the record's JSON text (not always an object)
  bool sound;
};

template <class Edit>
std::string Record(Edit&& edit) {
  nlohmann::ordered_json r = {
      {"BlessingCnt", "12"},  {"Level", "3"},           {"BlessingContents", "愿望一|愿望二"}, {"WishIconInd", "2"},
      {"RandomTitles", "福星高照,1"}, {"UnlcokCats", "1|3"}, {"UsingCatId", "3"},      {"TrusureBagExp", "40"},
      {"TrusureBagLevel", "2"}, {"HadTitle", "1,2|5,1"}, {"ClickReward", "2"},          {"RedBag", "1"},
      {"RedBagWish", "2"},    {"RedBagWishNew", "1"},   {"ShareCDStartTime", "1767225600"},
      {"FirstWishDay", "1767225600"}, {"AudioOpen", "1"}, {"BGMOpen", "0"},            {"UserArea", "19"}};
  edit(r);
  return r.dump();
}

inline std::string WithMember(const char* name, nlohmann::ordered_json value) {
  return Record([&](nlohmann::ordered_json& r) { r[name] = std::move(value); });
}

inline std::vector<RecordCase> RecordCases() {
  using oj = nlohmann::ordered_json;
  return {
      {"every member set", Record([](oj&) {}), true},
      {"every member empty", Record([](oj& r) {
         for (auto& [k, v] : r.items()) v = "";
       }), true},
      {"an int member empty", WithMember("Level", ""), true},
      {"the smallest 32-bit int", WithMember("RedBagWish", "-2147483648"), true},
      {"leading zeros", WithMember("Level", "007"), true},
      {"a plus sign", WithMember("Level", "+1"), false},
      {"a blank around a number", WithMember("Level", " 1"), false},
      {"beyond 32 bits", WithMember("RedBag", "2147483648"), false},
      {"full-width digits", WithMember("Level", "３"), false},
      {"an int member as a number", WithMember("Level", 3), false},
      {"a member null", WithMember("RedBagWish", nullptr), false},
      {"a member missing", Record([](oj& r) { r.erase("TrusureBagLevel"); }), false},
      {"the key with a trailing blank", Record([](oj& r) {
         r.erase("TrusureBagLevel");
         r["TrusureBagLevel "] = "2";
       }), false},
      {"an extra member", WithMember("Cheat", "1"), false},
      {"an array", "[\"3\"]", false},
      {"null", "null", false},
  };
}

} // namespace recordcases

namespace hosttest {
namespace {

using nlohmann::json;

class RecordFormatTest : public HostTest {};

TEST_F(RecordFormatTest, TheRestoreTakesASoundRecordWholeAndLeavesTheStoreAsItWasForAnyOther) {
  for (const auto& c : recordcases::RecordCases()) {
    SCOPED_TRACE(c.what);
    engine::PlayerPrefs::DeleteAll();
    gm->GameInit();
    const GameUserData before = gm->CollectUserData();
    const json data = json::parse(c.json);
    GameUserData read;
    std::string why;
    EXPECT_EQ(GameUserData::FromJson(data, read, why), c.sound) << why;

    gm->OnUserDataAnswer(json{{"data", data}, {"version", 3}}.dump());
    fake->calls.clear();
    const GameUserData after = gm->CollectUserData();
    EXPECT_EQ(GameManager::cloudSynced(), c.sound);
    if (!c.sound) {
      EXPECT_EQ(after, before);
      continue;
    }
    for (const auto& m : GameUserData::Members()) {
      SCOPED_TRACE(m.name);
      if (m.field == &GameUserData::RandomTitles) continue; // a row naming no title of the tables is drawn anew
      const std::string& sent = data[m.name].get_ref<const std::string&>();
      int n = 0;
      if (!m.isInt)
        EXPECT_EQ(after.*m.field, sent);
      else if (sent.empty())
        EXPECT_EQ(after.*m.field, before.*m.field); // no value: the stored one stays
      else
        EXPECT_EQ(after.*m.field, std::to_string((GameUserData::ParseDecimal(sent, n), n)));
    }
  }
}

TEST_F(RecordFormatTest, AWriteCarriesItsBaseVersionAndTheAnswersReadBackOnlyInTheirShapes) {
  const std::string record = gm->CollectUserData().ToJson();
  struct Body {
    bool conditional;
    std::optional<std::int64_t> base;
  };
  for (const Body& b : {Body{true, 7}, Body{true, std::nullopt}, Body{false, std::nullopt}}) {
    const json body = json::parse(protocol::SetUserDataBody(record, b.conditional, b.base));
    protocol::SetUserDataRequest read;
    ASSERT_EQ(protocol::ReadSetUserDataRequest(body, read), "");
    EXPECT_EQ(read.conditional, b.conditional);
    EXPECT_EQ(read.baseVersion, b.base);
    EXPECT_EQ(protocol::CanonicalRecord(read.record), record);
  }

  std::string why;
  EXPECT_FALSE(protocol::ReadCloudRecord("{}", why)->record);
  const auto got = protocol::ReadCloudRecord(protocol::GetUserDataAnswer(record, 4), why);
  ASSERT_TRUE(got && got->record);
  EXPECT_EQ(got->version, 4);
  const auto stored = protocol::ReadSetUserDataAnswer(protocol::SetUserDataAnswer(5), why);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->stored);
  EXPECT_EQ(stored->version, 5);
  const auto refused = protocol::ReadSetUserDataAnswer(protocol::ConflictAnswer(record, 6), why);
  ASSERT_TRUE(refused && refused->current.record);
  EXPECT_FALSE(refused->stored);
  EXPECT_EQ(refused->version, 6);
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
  for (int i = 0; i < 500; ++i) wishes.push_back(fmt::format("{0:03}", i) + long45);
  GameManager::SaveStringListData("BlessingContents", wishes);
  GameManager::SaveIntData("Level", 2);
  gm->OnUserDataAnswer("{}");
  ASSERT_EQ(fake->CallsNamed("setUserData"), 1);
  const std::string body = fake->calls.back().data;
  EXPECT_GT(body.size(), protocol::kMaxBodyBytes);
  EXPECT_LT(body.size(), protocol::kMaxRecordBodyBytes);
  fake->Answer(true, protocol::SetUserDataAnswer(1));
  // Another device's answer of the same record restores every wish.
  json sent = json::parse(body);
  sent.erase("baseVersion");
  engine::PlayerPrefs::DeleteAll();
  gm->GameInit();
  gm->OnUserDataAnswer(protocol::GetUserDataAnswer(sent.dump(), 1));
  EXPECT_EQ(GameManager::GetStringListData("BlessingContents"), wishes);
}

} // namespace
} // namespace hosttest
