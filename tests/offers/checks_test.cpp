// The forms of the offers' rows are checked when the game starts: a broken row is reported with its table,
// row and field, and the game does not start on it.
#include "offers_fixture.h"

#include "config/TableChecker.h"

namespace offerstest {
namespace {

// Feeds the table checker offer tables in which one row is replaced, first by calling it directly
// and then through a real game start. TableWith supplies two good rows around the replaced one, so
// a reported fault can be traced to that row. The tables are written into a mirrored assets
// folder, and the cached resources and loaded configuration have to be cleared before a changed
// file is read.
struct BrokenRow {
  const char* what;
  std::string row; // replaces the row of its Type
  int rowId;
  const char* field;
};

std::string TableWith(const std::string& replaced, int type) {
  std::vector<std::string> rows = {AdRow(1, 1, 5, 120, "3", 30, 15, "30,60"), AdRow(2, 2, 20, 300, "10", 10, 10, "60,120"),
                                   AdRow(3, 3, 10, 90, "100,300", 0, 15, "20,40")};
  // Type 1 goes to index 0, type 2 to index 1 and any other to index 2. With type 2 the rain row
  // is exchanged and rows 1 and 3 stay good.
  rows[type == 1 ? 0 : type == 2 ? 1 : 2] = replaced;
  return Table(rows);
}

TEST_F(OffersTest, ABrokenOfferRowIsReportedWithItsTableRowAndField) {
  // Each case changes one value of the good row. An EffectTime of 0 is a fault for types 1 and 2
  // only: the good row of type 3 has 0 as well.
  const BrokenRow cases[] = {
      {"multiplier not a number", AdRow(1, 1, 5, 120, "x3", 30, 15, "30,60"), 1, "Value"},
      {"multiplier zero", AdRow(1, 1, 5, 120, "0", 30, 15, "30,60"), 1, "Value"},
      {"no effect time", AdRow(1, 1, 5, 120, "3", 0, 15, "30,60"), 1, "EffectTime"},
      {"quiet range reversed", AdRow(1, 1, 5, 120, "3", 30, 15, "60,30"), 1, "AdCD2"},
      {"quiet range with a word", AdRow(1, 1, 5, 120, "3", 30, 15, "30,soon"), 1, "AdCD2"},
      {"quiet range of one number", AdRow(1, 1, 5, 120, "3", 30, 15, "30"), 1, "AdCD2"},
      {"negative cool-down", AdRow(1, 1, 5, -1, "3", 30, 15, "30,60"), 1, "AdCD"},
      {"negative time to decline", AdRow(3, 3, 10, 90, "100,300", 0, -5, "20,40"), 3, "AdExistTime"},
      {"cat gift of one number", AdRow(3, 3, 10, 90, "100", 0, 15, "20,40"), 3, "Value"},
      {"cat gift reversed", AdRow(3, 3, 10, 90, "300,100", 0, 15, "20,40"), 3, "Value"},
      {"rain without seconds", AdRow(2, 2, 20, 300, "10", 0, 10, "60,120"), 2, "EffectTime"},
      {"rain drop not a number", AdRow(2, 2, 20, 300, "ten", 10, 10, "60,120"), 2, "Value"},
  };
  // The placeholder makes AdConfig.json a real file in the mirror. Otherwise it would be a link,
  // and the writes in the loop would go through it into the game's own table.
  assetsDir_ = AssetsWith({{"Configs/Json/AdConfig.json", "{}"}});
  engine::Resources::SetRoot(assetsDir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int type = c.rowId == 1 ? 1 : c.rowId == 2 ? 2 : 3;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // checker reads it.
    std::ofstream(assetsDir_ + "/Configs/Json/AdConfig.json") << TableWith(c.row, type);
    engine::Resources::ClearCache();
    ConfigLoader::Clear();
    const TableViolations found = TableChecker::CheckAll();
    bool named = false;
    // Table, row and field must agree within a single violation; further violations are tolerated.
    for (const auto& v : found) named = named || (v.table == "AdConfig" && v.rowId == c.rowId && v.field == c.field);
    EXPECT_TRUE(named) << TableChecker::FormatReport(found);
  }
}

TEST_F(OffersTest, TheShippedOfferRowsAndAnEmptyQuietRangePass) {
  UseAssets({{"Configs/Json/AdConfig.json", TableWith(AdRow(1, 1, 5, 120, "3", 30, 15, ""), 1)}});
  EXPECT_TRUE(run->game.startError.empty()) << run->game.startError;
  // Ends the first run and begins another by hand. The framework's own TearDown later ends this
  // second one.
  TearDown();
  SetUp();
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  ConfigLoader::Clear();
  const TableViolations found = TableChecker::CheckAll();
  EXPECT_TRUE(found.empty()) << TableChecker::FormatReport(found);
}

TEST_F(OffersTest, TheGameDoesNotStartOnABrokenOfferRow) {
  // UseAssets asserts that the game started without an error, so its steps are done by hand here.
  // The value "三" means three but is not written in digits.
  assetsDir_ = AssetsWith({{"Configs/Json/AdConfig.json", TableWith(AdRow(1, 1, 5, 120, "三", 30, 15, "30,60"), 1)}});
  engine::Resources::SetRoot(assetsDir_);
  engine::Resources::ClearCache();
  ConfigLoader::Clear();
  canvas = gamerun::MakeCanvas(*run);
  gm = run->Manager();
  EXPECT_NE(run->game.startError.find("AdConfig id 1 Value"), std::string::npos) << run->game.startError;
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("Level")) << "nothing of the game ran";
}

} // namespace
} // namespace offerstest
