/*
 * Checks the conversions between text and integers, lists and ordered pairs, in both directions.
 * Some parsers are lenient and drop a bad piece or read it as 0, while others refuse the whole
 * text and report a status, with an empty value. The weighted choice draws from the engine's
 * shared random generator, so its test seeds that first.
 */
#include "config/Util.h"

#include "engine/Log.h"
#include "engine/Random.h"

#include <gtest/gtest.h>

using Ints = std::vector<int>;

TEST(UtilCodecs, SeparatorTable) {
  EXPECT_EQ(std::string(Util::splitStrs.begin(), Util::splitStrs.end()), ",|");
}

// Blanks around the number and a single sign are accepted; blanks inside, fractions and values
// outside 32 bits are not.
TEST(UtilCodecs, TryParseIntFollowsTheStoredIntegerRules) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"12", true, 12},         {" -7 ", true, -7},       {"+3", true, 3},         {"\t42\n", true, 42},
      {"2147483647", true, 2147483647},                   {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0}, {"-2147483649", false, 0}, {"", false, 0},         {"  ", false, 0},
      {"1 2", false, 0},        {"x", false, 0},          {"1.5", false, 0},       {"-", false, 0},
      {"+-1", false, 0},        {"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    int v = 0;
    EXPECT_EQ(Util::TryParseInt(c.text, v), c.ok) << c.text;
    // The number is compared only on success, so what a failed parse leaves in the output is not
    // fixed here.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(UtilCodecs, StringBuilderConcatenatesTextForms) {
  EXPECT_EQ(Util::StringBuilder("ab", '|', 3), "ab|3");
  EXPECT_EQ(Util::StringBuilder(), "");
  // A null pointer and an empty optional add no text, and a bool is written with a capital letter.
  EXPECT_EQ(Util::StringBuilder(std::string("x"), nullptr, std::optional<int>{}, -12, true), "x-12True");
}

TEST(UtilCodecs, ParseStringToIntListDropsNonIntegers) {
  EXPECT_EQ(Util::ParseStringToIntList("3,x,7"), (Ints{3, 7}));
  EXPECT_EQ(Util::ParseStringToIntList(""), Ints{});
  EXPECT_EQ(Util::ParseStringToIntList("a,b"), Ints{});
  // Only the comma separates here: the pieces are " 1 " and "2|3", and the second is dropped as no
  // integer.
  EXPECT_EQ(Util::ParseStringToIntList(" 1 ,2|3"), (Ints{1}));
}

// Bars separate rows and commas separate numbers. A piece that is no integer becomes 0 instead of
// being dropped, so positions stay meaningful.
TEST(UtilCodecs, ParseStringToIntArrayKeepsEveryPiece) {
  using Arr = std::vector<Ints>;
  EXPECT_EQ(Util::ParseStringToIntArray("1,2|3"), (Arr{{1, 2}, {3}}));
  EXPECT_EQ(Util::ParseStringToIntArray("1,,2"), (Arr{{1, 0, 2}}));
  // Empty text is still one row with one empty piece, hence a single 0 and not an empty result.
  EXPECT_EQ(Util::ParseStringToIntArray(""), (Arr{{0}}));
  EXPECT_EQ(Util::ParseStringToIntArray("|x"), (Arr{{0}, {0}}));
}

// The third number of an entry is its weight. With weights 0 and 10 the first entry must never
// come up, however often it is drawn.
TEST(UtilCodecs, ReturnStringToIntListChoosesByThirdNumber) {
  engine::Random::Seed(7);
  for (int i = 0; i < 200; ++i) {
    auto pick = Util::ReturnStringToIntList("1,5,0|2,6,10");
    ASSERT_TRUE(pick);
    EXPECT_EQ(*pick, (Ints{2, 6, 10}));
  }
  // A lone entry of weight 0 leaves nothing to choose from.
  EXPECT_FALSE(Util::ReturnStringToIntList("1,5,0"));

  int first = 0;
  // Weights 1 and 3 give the first entry a share of 1/4. Over 4000 draws the standard deviation is
  // about 0.007, so the margin of 0.03 is more than four of them.
  for (int i = 0; i < 4000; ++i) first += (*Util::ReturnStringToIntList("1,0,1|2,0,3"))[0] == 1;
  EXPECT_NEAR(first / 4000.0, 0.25, 0.03);
}

TEST(UtilCodecs, ReturnStringToIntListRejectsShortEntries) {
  engine::LogCapture log;
  // One entry without a weight refuses the whole text, even though the entry before it is
  // complete.
  EXPECT_FALSE(Util::ReturnStringToIntList("1,2,5|3,4"));
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_TRUE(log.Contains("1,2,5|3,4"));
}

// A value that is no integer reads as 0 and pieces after the second are ignored, so "1,2,7" gives
// the pair 1 and 2.
TEST(UtilCodecs, PairTextDecoding) {
  struct Case {
    const char* text;
    std::vector<std::pair<int, int>> entries;
  } cases[] = {
      {"", {}},
      {"1,x", {{1, 0}}},
      {"1,2,7", {{1, 2}}},
      {"1,2|3,4", {{1, 2}, {3, 4}}},
      {"5,1|2,9", {{5, 1}, {2, 9}}}, // text order, not key order
      {" 4 ,-2", {{4, -2}}},
  };
  for (const auto& c : cases) {
    auto d = Util::TryParseIntIntDictionary(std::string_view(c.text));
    ASSERT_TRUE(d.Ok()) << c.text;
    EXPECT_EQ((std::vector<std::pair<int, int>>(d.value.begin(), d.value.end())), c.entries) << c.text;
  }
  // An absent text counts as a good, empty dictionary, just as "" does.
  EXPECT_TRUE(Util::TryParseIntIntDictionary(std::nullopt).Ok());

  auto s = Util::TryParseStringStringDictionary(std::string_view("福星高照,0|平安喜乐,1"));
  ASSERT_TRUE(s.Ok());
  ASSERT_EQ(s.value.size(), 2u);
  // At takes a position, not a key.
  EXPECT_EQ(s.value.At(0), (std::pair<std::string, std::string>{"福星高照", "0"}));
  EXPECT_EQ(s.value.At(1), (std::pair<std::string, std::string>{"平安喜乐", "1"}));
}

// A missing comma, a repeated key or a trailing bar spoils the whole text: "1,2|3" does not keep
// its good first pair.
TEST(UtilCodecs, MalformedPairTextsAnswerNothingAndSayWhy) {
  const char* cases[] = {"1,2|3", "1,2|1,5", "x,1|y,2", "   ", "a", "1,2|"};
  for (const char* text : cases) {
    auto d = Util::TryParseIntIntDictionary(std::string_view(text));
    EXPECT_TRUE(d.Malformed()) << text;
    EXPECT_TRUE(d.value.empty()) << text;
    EXPECT_FALSE(d.error.empty()) << text;
  }
  auto s = Util::TryParseStringStringDictionary(std::string_view("a,0|a,1"));
  EXPECT_TRUE(s.Malformed());
  EXPECT_TRUE(s.value.empty());

}

// Blank text means no list at all, but empty items between bars are kept and items are not
// trimmed.
TEST(UtilCodecs, ListTextDecoding) {
  using Strs = std::vector<std::string>;
  EXPECT_FALSE(Util::ParseStringListText(std::nullopt));
  EXPECT_FALSE(Util::ParseStringListText(std::string_view("")));
  EXPECT_FALSE(Util::ParseStringListText(std::string_view(" \t")));
  EXPECT_EQ(*Util::ParseStringListText(std::string_view("a||b")), (Strs{"a", "", "b"}));
  EXPECT_EQ(*Util::ParseStringListText(std::string_view(" a ")), (Strs{" a "}));

  EXPECT_EQ(Util::TryParseIntListText(std::string_view("")).status, DecodeStatus::Absent);
  EXPECT_EQ(Util::TryParseIntListText(std::string_view("  ")).status, DecodeStatus::Absent);
  auto ok = Util::TryParseIntListText(std::string_view("1|3| 4"));
  ASSERT_TRUE(ok.Ok());
  EXPECT_EQ(ok.value, (Ints{1, 3, 4}));
  // Unlike the lenient parsers, one bad or empty item refuses the list.
  for (const char* bad : {"1|x", "1||2", "1,2", "1|"}) {
    auto d = Util::TryParseIntListText(std::string_view(bad));
    EXPECT_TRUE(d.Malformed()) << bad;
    EXPECT_TRUE(d.value.empty()) << bad;
  }
}

TEST(UtilCodecs, EncodersRoundTrip) {
  // An empty list does not survive the round trip, since "" decodes to no list.
  EXPECT_EQ(Util::ListToText(std::vector<std::string>{}), "");
  EXPECT_EQ(Util::ListToText(std::vector<std::string>{"a", "", "b"}), "a||b");
  EXPECT_EQ(Util::ListToText(Ints{1, -2, 3}), "1|-2|3");
  IntIntDic d;
  d.Set(1, 2);
  d.Set(3, 4);
  // Replacing the value of key 1 leaves it ahead of 3, so the text starts with "1,9".
  d.Set(1, 9); // keeps its place
  d.Set(5, 6);
  EXPECT_EQ(Util::DicToText(d), "1,9|3,4|5,6");
  EXPECT_EQ(Util::DicToText(IntIntDic{}), "");
  EXPECT_EQ(Util::TryParseIntIntDictionary(std::string_view(Util::DicToText(d))).value, d);

  // An item holding the entry separator comes back as two items.
  auto back = Util::ParseStringListText(std::string_view(Util::ListToText(std::vector<std::string>{"a|b", ""})));
  EXPECT_EQ(*back, (std::vector<std::string>{"a", "b", ""}));
}
