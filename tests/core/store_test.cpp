// The stored texts are copied verbatim to and from the cloud: these cases pin their exact form.
#include "CoreFixture.h"

using namespace coretest;
using engine::LogCapture;
using engine::PlayerPrefs;

namespace {

using Store = CoreTest;

// One write on the key "K": the text before it, the call, and the exact text that must be stored
// after it.
struct WriteCase {
  const char* name;
  std::optional<std::string> before; // stored text, none: the key holds nothing
  std::function<void()> op;          // writes the key "K"
  std::string after;
};

TEST_F(Store, WritersProduceTheExactTexts) {
  // Items are joined by "|" and a pair by ",", with no escaping. Adding to a list puts the item
  // after the text as it stands, so blanks stay, while adding a pair replaces a blank text.
  // Setting a pair that exists writes the dictionary anew: "1,2,7| 3 ,x" loses its third part and
  // its blanks and becomes "1,2|3,9". A new pair is appended and leaves the old text alone.
  const std::vector<WriteCase> cases = {
      {"list add to nothing", std::nullopt, [] { PlayerStore::AddStringListData("K", "b"); }, "b"},
      {"list add to one item", "a", [] { PlayerStore::AddStringListData("K", "b"); }, "a|b"},
      {"list add to empty text", "", [] { PlayerStore::AddStringListData("K", "b"); }, "b"},
      {"list add keeps a blank text without separator", "  ", [] { PlayerStore::AddStringListData("K", "b"); }, "  b"},
      {"list add keeps the separators inside the item", "a", [] { PlayerStore::AddStringListData("K", "x|y"); },
       "a|x|y"},
      {"list save of nothing", "a|b", [] { PlayerStore::SaveStringListData("K", {}); }, ""},
      {"list save keeps empty items", std::nullopt,
       [] {
         PlayerStore::SaveStringListData("K", {"心想事成", "", "y"});
       },
       "心想事成||y"},
      {"pair add to nothing", std::nullopt, [] { PlayerStore::AddStringDicData("K", 3, 1); }, "3,1"},
      {"pair add to a blank text", " ", [] { PlayerStore::AddStringDicData("K", 3, 1); }, "3,1"},
      {"pair set in place", "1,2|3,4", [] { PlayerStore::AddStringDicData("K", 3, 9); }, "1,2|3,9"},
      {"pair add appends to the text unchanged", "1,2|3,4", [] { PlayerStore::AddStringDicData("K", 5, 9); },
       "1,2|3,4|5,9"},
      {"pair add appends negative numbers", "1,2", [] { PlayerStore::AddStringDicData("K", -5, -9); }, "1,2|-5,-9"},
      {"pair set re-encodes the whole dictionary", "1,2,7| 3 ,x", [] { PlayerStore::AddStringDicData("K", 3, 9); },
       "1,2|3,9"},
      {"pair save of nothing", "a,1", [] { PlayerStore::SaveAllStringDicData("K", {}); }, ""},
      {"pair save in order", std::nullopt,
       [] {
         PlayerStore::SaveAllStringDicData("K", PlayerStore::StringDic{{"吉祥如意", "0"}, {"万事如意", "1"}});
       },
       "吉祥如意,0|万事如意,1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the case before has written, as a case without a text needs the key to be
    // absent.
    PlayerPrefs::DeleteKey("K");
    if (c.before) PlayerPrefs::SetString("K", *c.before);
    c.op();
    // Compared as an optional, so an empty stored text and a missing one are told apart.
    EXPECT_EQ(StoredText("K"), std::optional<std::string>(c.after));
  }
}

// Empty and blank texts read as no list at all, not as a list with one empty item. Saving an empty
// list stores "", so it too comes back as none. Blanks inside a text with items are kept.
TEST_F(Store, ListReads) {
  using L = std::optional<std::vector<std::string>>;
  const std::vector<std::pair<std::optional<std::string>, L>> cases = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"a", L({"a"})},
      {"a||b", L({"a", "", "b"})},
      {"a|b|", L({"a", "b", ""})},
      {" a |b", L({" a ", "b"})},
  };
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored.value_or("(none)"));
    PlayerPrefs::DeleteKey("K");
    if (stored) PlayerPrefs::SetString("K", *stored);
    EXPECT_EQ(PlayerStore::GetStringListData("K"), expected);
  }
  // An item holding the separator comes back as two items; an empty item survives.
  PlayerStore::SaveStringListData("K", {"x|y", ""});
  EXPECT_EQ(PlayerStore::GetStringListData("K"), L({"x", "y", ""}));
}

// Blanks around a number are accepted. One part that is not a number, an empty part or a number
// too large for an int makes the whole list unreadable, rather than returning the parts that were
// good.
TEST_F(Store, IntListReadsAndBrokenTexts) {
  PlayerPrefs::SetString("UnlcokCats", "1| 2 |-3");
  EXPECT_EQ(PlayerStore::GetIntListData("UnlcokCats"), std::optional<std::vector<int>>({1, 2, -3}));
  EXPECT_EQ(PlayerStore::GetIntListData("Nothing"), std::nullopt);

  for (const char* broken : {"1|x", "1||2", "1|99999999999"}) {
    SCOPED_TRACE(broken);
    PlayerPrefs::SetString("UnlcokCats", broken);
    LogCapture log;
    EXPECT_EQ(PlayerStore::GetIntListData("UnlcokCats"), std::nullopt);
    ASSERT_EQ(log.Errors().size(), 1u);
    // The error has to name both the key and the text, so that the broken value can be found from
    // the log.
    EXPECT_NE(log.Errors()[0].find("UnlcokCats"), std::string::npos);
    EXPECT_NE(log.Errors()[0].find(broken), std::string::npos);
  }
}

TEST_F(Store, PairReads) {
  // An integer read takes a value that is not a number as 0 and keeps its key; parts after the
  // second are ignored.
  PlayerPrefs::SetString("H", "1,x");
  EXPECT_EQ(PlayerStore::GetDicIntData("H"), (PlayerStore::IntDic{{1, 0}}));
  PlayerPrefs::SetString("H", "1,2,7");
  EXPECT_EQ(PlayerStore::GetDicIntData("H"), (PlayerStore::IntDic{{1, 2}}));
  PlayerPrefs::SetString("H", "3,1|1,5");
  EXPECT_EQ(PlayerStore::GetDicIntData("H"), (PlayerStore::IntDic{{3, 1}, {1, 5}}));
  // An empty text is a valid dictionary without entries, the same as a missing key.
  PlayerPrefs::SetString("H", "");
  EXPECT_TRUE(PlayerStore::GetDicIntData("H").empty());
  EXPECT_TRUE(PlayerStore::GetDicStringData("H").empty());
  EXPECT_TRUE(PlayerStore::GetDicStringData("Nothing").empty());
  PlayerPrefs::SetString("R", "福星高照,0|万事如意,1");
  auto row = PlayerStore::GetDicStringData("R");
  ASSERT_EQ(row.size(), 2u);
  // Entries are reached by position, in the order of the text.
  EXPECT_EQ(row.At(0), (std::pair<std::string, std::string>{"福星高照", "0"}));
  EXPECT_EQ(row.At(1), (std::pair<std::string, std::string>{"万事如意", "1"}));
}

// Broken pair texts read as no entries at all, with one error naming the key and keeping the text.
TEST_F(Store, BrokenPairTextsAreReportedAndNeverPartlyRead) {
  // A part without a comma, a key that comes twice, and a text of blanks only.
  for (const char* broken : {"1,2|3", "1,2|1,3", "   "}) {
    SCOPED_TRACE(broken);
    // Written anew for each case, because the add further down may change the text.
    PlayerPrefs::SetString("HadTitle", broken);
    {
      LogCapture log;
      EXPECT_TRUE(PlayerStore::GetDicIntData("HadTitle").empty());
      EXPECT_TRUE(PlayerStore::GetDicStringData("HadTitle").empty());
      // Two reads, and each reports the broken text once.
      ASSERT_EQ(log.Errors().size(), 2u);
      EXPECT_NE(log.Errors()[0].find("HadTitle"), std::string::npos);
      EXPECT_NE(log.Errors()[0].find(broken), std::string::npos);
    }
    // Setting one entry would drop the others: the text stays as it is.
    LogCapture log;
    // The blank text holds no entries to lose, so the add goes through without an error; the other
    // two texts are refused with one error each.
    PlayerStore::AddStringDicData("HadTitle", 1, 5);
    EXPECT_EQ(log.Errors().size(), std::string(broken) == "   " ? 0u : 1u);
  }
  // Key 1 could be found in this text, but the broken part after it still stops the write.
  PlayerPrefs::SetString("HadTitle", "1,2|3");
  PlayerStore::AddStringDicData("HadTitle", 1, 5);
  EXPECT_EQ(StoredText("HadTitle"), std::optional<std::string>("1,2|3"));
}

TEST_F(Store, IntegersAndKeys) {
  // A missing key counts as 0, and the new total is returned: 0 + 5 = 5, then 5 - 7 = -2, with no
  // floor at zero.
  EXPECT_EQ(PlayerStore::AddIntData("Gift", 5), 5);
  EXPECT_EQ(StoredInt("Gift"), 5);
  EXPECT_EQ(PlayerStore::AddIntData("Gift", -7), -2);
  // The default 9 is for missing keys only; a stored negative number is returned as it is.
  EXPECT_EQ(PlayerStore::GetIntData("Gift", 9), -2);
  EXPECT_EQ(PlayerStore::GetIntData("Nothing", 9), 9);
  EXPECT_FALSE(PlayerStore::HasKey("Nothing"));
  EXPECT_TRUE(PlayerStore::HasKey("Gift"));
  // Integers and texts are separate: a text read of an integer key answers none.
  EXPECT_EQ(PlayerStore::GetStringData("Gift"), std::nullopt);
  EXPECT_EQ(PlayerStore::GetStringData("Gift", "d"), "d");
  // A stored empty text is a value: it reads back as "" and its key exists, although a list read
  // of the same text would answer none.
  PlayerStore::SaveStringData("T", "");
  EXPECT_EQ(PlayerStore::GetStringData("T"), std::optional<std::string>(""));
  EXPECT_TRUE(PlayerStore::HasKey("T"));
}

} // namespace
