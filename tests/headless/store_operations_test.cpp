// Every game operation that writes several of the player's keys is one store transaction, and a lit row
// pays its one wish whatever restarts follow.
#include "main_fixture.h"

#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/PlayerPrefs.h"
#include "panels/CopyJoyPanel.h"
#include "panels/GamePanel.h"
#include "panels/ResetPanel.h"
#include "panels/TreasureBagPanel.h"
#include "panels/WishPanel.h"
#include "ui/UIManager.h"

#include <functional>
#include <map>

namespace headlesstest {
namespace {

using engine::PlayerPrefs;

// The player's keys and the record of the lit row's payment, as the store holds them now.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> out;
  for (std::string key : {StoreKeys::BlessingCnt,      StoreKeys::Level,
                          StoreKeys::BlessingContents, StoreKeys::WishIconInd,
                          StoreKeys::RandomTitles,     StoreKeys::UnlcokCats,
                          StoreKeys::UsingCatId,       StoreKeys::TrusureBagExp,
                          StoreKeys::TrusureBagLevel,  StoreKeys::HadTitle,
                          StoreKeys::ClickReward,      StoreKeys::RedBag,
                          StoreKeys::RedBagWish,       StoreKeys::RedBagWishNew,
                          StoreKeys::ShareCDStartTime, StoreKeys::FirstWishDay,
                          StoreKeys::AudioOpen,        StoreKeys::BGMOpen,
                          StoreKeys::UserArea,         StoreKeys::RandomTitlesWished}) {
    // A key is tried as text first and as a number second, and the prefix keeps a stored text 1
    // apart from a stored integer 1. A key the store doesn't hold gets no entry, so its first
    // write shows up as a new key when two snapshots are compared.
    if (auto text = PlayerPrefs::GetString(key))
      out[key] = "text:" + *text;
    else if (PlayerPrefs::HasKey(key))
      out[key] = "int:" + std::to_string(PlayerPrefs::GetInt(key));
  }
  return out;
}

// The enum value and P must name the same panel: on a mismatch the cast gives null, as it does
// when FindPanel answers null, and the operations below use the result without a check.
template <class P> P* Panel(const boot::HeadlessGame& game, UIPanelType type) {
  return dynamic_cast<P*>(game.run()->game.ui.FindPanel(type));
}

class StoreOperations : public MainGameTest {};

TEST_F(StoreOperations, EveryOperationThatWritesSeveralKeysCommitsOnce) {
  Boot();
  ASSERT_EQ(Run(kToMainScreen), 0) << err.str();
  // The lambdas of the table hold these two pointers from the first operation to the last; no
  // script in the table restarts the game, so they are fetched once.
  GameManager* gm = game->run()->game.manager;
  auto* main = GamePanel::Existing(&game->run()->game.ui);
  ASSERT_TRUE(gm && main);
  // Lights the row in memory and in the store alike, so the two agree when UpdateRandomTitle looks
  // at it. It serves as a prepare step, which keeps its own save out of the commit count.
  auto lightRow = [&] {
    for (auto& [name, lit] : gm->game().progression.randomTitles)
      lit = "1";
    PlayerStore::SaveAllStringDicData(StoreKeys::RandomTitles, gm->game().progression.randomTitles);
  };
  // Anything that only sets the scene belongs in prepare; run holds the measured operation alone,
  // since a single extra commit there fails the test.
  struct Operation {
    const char* name;
    std::function<void()> prepare; // not counted
    std::function<void()> run;
  };
  // The order matters, because each entry starts from what the ones before it left: the gained
  // level supplies the red bag to open, the lit row pays the wish, and the wish screen opened from
  // that row is where the wish is typed and made.
  const Operation operations[] = {
      {"a tap that gains a level", [] {},
       [&] { gm->game().progression.AddBlessingCnt(gm->game().progression.CurNeedExp); }},
      {"opening a red bag", [] {}, [&] { main->OnClickRedBag(); }},
      {"the wish of a lit row", lightRow, [&] { main->UpdateRandomTitle(); }},
      {"opening the wish screen on the lit row", [] {}, [&] { main->wishTwin->onClick.Invoke(); }},
      {"making a wish", [&] { Run("frames 2\ntype WishPanel.inputField 平安\n"); },
       [&] { Panel<WishPanel>(*game, UIPanelType::WishPanel)->OnCost(); }},
      {"the shared-joy gift",
       [&] {
         // The wish screen is still open from the operation before, so it is closed before the
         // next panel is pushed.
         Run("tap WishPanel.closeBtn\nframes 2\n");
         game->run()->game.ui.PushPanel(UIPanelType::CopyJoyPanel);
         Run("frames 2\n");
       },
       [&] { Panel<CopyJoyPanel>(*game, UIPanelType::CopyJoyPanel)->OnShare(); }},
      {"the paid reset's reward",
       [&] {
         game->run()->game.ui.PushPanel(UIPanelType::ResetPanel);
         Run("frames 2\n");
       },
       [&] { Panel<ResetPanel>(*game, UIPanelType::ResetPanel)->ResetReward(); }},
      {"exchanging a set of titles",
       [&] {
         Run("tap ReadyPanel.closeBtn\nframes 2\n");
         std::string owned;
         // Joins id,count pairs with a bar, two copies of every title in the table: ids 1, 2 and 3
         // give 1,2|2,2|3,2. No title is missing, so there is a complete set to exchange.
         for (const auto& t : *ConfigLoader::GetConfigsList<TitleConfig>())
           owned += (owned.empty() ? "" : "|") + std::to_string(t->id) + ",2";
         PlayerStore::SaveStringData(StoreKeys::HadTitle, owned);
         game->run()->game.ui.PushPanel(UIPanelType::TreasureBagPanel);
         Run("frames 2\n");
       },
       [&] { Panel<TreasureBagPanel>(*game, UIPanelType::TreasureBagPanel)->OnOneKey(); }},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    op.prepare();
    // Snapshot and commit counter are both read after prepare, so only what run does can show in
    // the differences.
    const auto before = Snapshot();
    const auto commits = PlayerPrefs::commits();
    op.run();
    const auto after = Snapshot();
    int changed = 0;
    // A key counts when it is new or its value differs: Level going from int:1 to int:2 while
    // RedBag appears as int:1 makes two.
    for (const auto& [key, value] : after) changed += before.count(key) == 0 || before.at(key) != value;
    // With fewer than two changed keys the single commit below would prove nothing about keys
    // being written together.
    EXPECT_GE(changed, 2) << "the operation writes several keys";
    // The counter is a running total, hence the subtraction. A difference of 2 would mean the keys
    // were split over two transactions, and a process ending between them would leave half an
    // operation stored.
    EXPECT_EQ(PlayerPrefs::commits() - commits, 1u) << "one transaction";
    Run("frames 2\n");
    // An operation may bring up the award panel; it is closed here so that the next operation
    // doesn't start underneath it.
    if (auto* award = game->run()->game.ui.FindPanel(UIPanelType::GetBlessNamePanel)) {
      (void)award;
      Run("tap GetBlessNamePanel.closeBtn\nframes 2\n");
    }
  }
}

// A row stored fully lit pays one wish: restarts do not pay again, a fresh row clears the record.
TEST_F(StoreOperations, ALitRowPaysOneWishWhateverRestartsFollow) {
  Boot();
  ASSERT_EQ(Run(kToMainScreen + std::string("store RandomTitles\n")), 0) << err.str();
  std::string row = Printed("RandomTitles");
  // Each pass turns one ,0 into ,1 and adds no new ,0, so the loop ends with every title lit: a
  // row of 吉祥如意,0|万事如意,0 becomes 吉祥如意,1|万事如意,1.
  for (size_t at; (at = row.find(",0")) != std::string::npos;) row.replace(at, 2, ",1");
  // The lit row is put straight into the store, so it is the restart that finds it unpaid and pays
  // the first wish.
  ASSERT_EQ(Run("store-set RandomTitles text " + row + "\nrestart\nframes 5\nexpect-store Wish 1\n"), 0) << err.str();
  // Paying on every start would make Wish 2 after the first of these restarts and 3 after the
  // second.
  for (int restarts = 0; restarts < 2; ++restarts)
    ASSERT_EQ(Run("restart\nframes 5\nexpect-store Wish 1\nexpect-store WishNew 1\n"
                  "expect GamePanel.wishTwin active\n"),
              0)
        << err.str();
  // The wish screen draws a fresh row: its wish is to be earned again, and no restart pays it either.
  ASSERT_EQ(Run("tap ReadyPanel.closeBtn\nframes 2\ntap GamePanel.wishTwin\nframes 2\nexpect WishPanel shown\n"
                "expect-store RandomTitlesWished 0\ntap WishPanel.closeBtn\n"
                "restart\nframes 5\nexpect-store Wish 1\nexpect GamePanel.wishTwin inactive\n"),
            0)
      << err.str();
}

} // namespace
} // namespace headlesstest
