/*
 * Drives UIManager with small templates written to a temporary folder. ProbePanel records enter,
 * pause, resume and exit calls in the fixture's list, so a test can compare their exact order,
 * while the canvas group shows what BasePanel itself did. The usual path is to write the assets,
 * make a canvas, then push or pop. The table is read on first need and once per manager, so a case
 * with another table needs a new manager.
 */
#include "Fixture.h"
#include "ui/BasePanel.h"
#include "ui/UIPanelType.h"

using namespace engine;

namespace {

// A panel that records its lifecycle calls, under the name "ProbePanel".
struct ProbePanel : BasePanel {
  // Shared by all probe panels; while it is null, Note drops its text.
  static inline std::vector<std::string>* log = nullptr;
  void Note(const char* what) {
    if (log) log->push_back(gameObject()->name + "." + what);
  }
  void OnEnter() override {
    BasePanel::OnEnter();
    Note("OnEnter");
  }
  void OnPause() override { Note("OnPause"); }
  void OnResume() override { Note("OnResume"); }
  void OnExit() override {
    // The base version runs the close action, so what that action logs comes before this panel's
    // own OnExit entry.
    BasePanel::OnExit();
    Note("OnExit");
  }
};

// Alpha 0.5 differs from the 1 set on entering and the 0 set on leaving, so finding it shows that
// neither has run.
const char* kProbeTemplate = R"({"name": "NAME", "rect": {"fill": true},
  "components": [{"type": "ProbePanel"}, {"type": "CanvasGroup", "alpha": 0.5}],
  "children": [{"name": "Label", "components": [{"type": "Text", "text": "first"}]}]})";

std::string ProbeTemplate(const std::string& name) {
  std::string t = kProbeTemplate;
  t.replace(t.find("NAME"), 4, name);
  return t;
}

class PanelManagerTest : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The comma expression turns a void call into the initialiser of a static, so the type is
    // registered once per process.
    static bool registered = (RegisterPanelType<ProbePanel>("ProbePanel"), true);
    (void)registered;
    ProbePanel::log = &calls;
  }
  void TearDown() override {
    // The pointer is static and outlives the fixture, so it is cleared before the list it points
    // to goes.
    ProbePanel::log = nullptr;
    SceneTest::TearDown();
  }
  // A table with probe panels for GamePanel, WishPanel and TipsPanel.
  void UseProbeAssets() {
    // The table reader uses only the two texts of a row, so the extra panelType 7 has no effect.
    // InfoPanel points at a template that is not written, and RankPanel has no row, which gives
    // two different ways to fail.
    assets.Write("UIPanelType.json", R"({"infoList": [
      {"panelTypeString": "GamePanel", "path": "UI/Game"},
      {"panelTypeString": "WishPanel", "path": "UI/Wish", "panelType": 7},
      {"panelTypeString": "TipsPanel", "path": "UI/Tips"},
      {"panelTypeString": "InfoPanel", "path": "UI/Missing"}]})");
    assets.Write("UI/Game.json", ProbeTemplate("Game"));
    assets.Write("UI/Wish.json", ProbeTemplate("Wish"));
    assets.Write("UI/Tips.json", ProbeTemplate("Tips"));
    UseAssets(assets.dir());
  }
  std::vector<std::string> calls;
  TempAssets assets;
};

TEST_F(PanelManagerTest, PushCreatesUnderCanvasOnceAndGrowsTheStack) {
  UseProbeAssets();
  GameObject* canvas = MakeCanvas();
  BasePanel* first = ui->PushPanel(UIPanelType::GamePanel);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject()->parent(), canvas);
  EXPECT_EQ(first->GetCanvasGroup()->alpha(), 1);
  EXPECT_TRUE(first->GetCanvasGroup()->blocksRaycasts());
  EXPECT_EQ(ui->StackContents().size(), 1u);

  // The second push finds this same panel on top: it is paused, fetched from the dictionary and
  // entered again, so one object takes two stack places.
  BasePanel* again = ui->PushPanel(UIPanelType::GamePanel);
  EXPECT_EQ(again, first);
  EXPECT_EQ(canvas->childCount(), 1);
  EXPECT_EQ(ui->StackContents(), (std::vector<BasePanel*>{first, first}));
  EXPECT_EQ(calls, (std::vector<std::string>{"Game.OnEnter", "Game.OnPause", "Game.OnEnter"}));
}

TEST_F(PanelManagerTest, TipsGoToSiblingPositionTwentyOne) {
  struct Case {
    int othersOnCanvas;
    int expectedIndex;
  };
  // With 9 others the tip stays last at 9; with 21 it is already at 21; with 29 it starts at 29
  // and is moved down to 21.
  for (Case c : {Case{9, 9}, Case{21, 21}, Case{29, 21}}) {
    SCOPED_TRACE(c.othersOnCanvas);
    Engine::Reset();
    ui = std::make_unique<UIManager>();
    UseProbeAssets();
    GameObject* canvas = MakeCanvas();
    for (int i = 0; i < c.othersOnCanvas; ++i) GameObject::Create("other" + std::to_string(i), canvas);
    BasePanel* tips = ui->PushPanel(UIPanelType::TipsPanel);
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->gameObject()->GetSiblingIndex(), c.expectedIndex);
    EXPECT_EQ(canvas->childCount(), c.othersOnCanvas + 1);
  }
}

TEST_F(PanelManagerTest, GetPanelNeverEntersNorTouchesTheStack) {
  UseProbeAssets();
  MakeCanvas();
  BasePanel* wish = ui->GetPanel(UIPanelType::WishPanel);
  ASSERT_NE(wish, nullptr);
  // As the template leaves it, with the group taken in the creation hook.
  ASSERT_NE(wish->GetCanvasGroup(), nullptr);
  EXPECT_FLOAT_EQ(wish->GetCanvasGroup()->alpha(), 0.5f);
  EXPECT_TRUE(ui->StackContents().empty());
  EXPECT_TRUE(calls.empty());

  ui->PushPanel(UIPanelType::GamePanel);
  // An entered panel is fetched from the dictionary with its alpha still 1, and the stack does not
  // grow.
  BasePanel* game = ui->GetPanel(UIPanelType::GamePanel);
  EXPECT_EQ(game->GetCanvasGroup()->alpha(), 1);
  EXPECT_EQ(ui->StackContents().size(), 1u);
}

TEST_F(PanelManagerTest, ExitHidesKeepsPlaceAndReentryShowsWidgetsAsLeft) {
  UseProbeAssets();
  GameObject* canvas = MakeCanvas();
  BasePanel* game = ui->PushPanel(UIPanelType::GamePanel);
  BasePanel* wish = ui->PushPanel(UIPanelType::WishPanel);
  // The text is altered so that a panel rebuilt from the template, which says "first", would be
  // noticed on reentry.
  wish->gameObject()->Find("Label")->GetComponent<Text>()->SetText("changed");
  wish->OnExit();
  EXPECT_EQ(wish->GetCanvasGroup()->alpha(), 0);
  EXPECT_FALSE(wish->GetCanvasGroup()->blocksRaycasts());
  EXPECT_TRUE(wish->gameObject()->activeSelf());
  EXPECT_EQ(wish->gameObject()->GetSiblingIndex(), 1);
  EXPECT_EQ(ui->StackContents().size(), 2u); // closing never pops

  BasePanel* again = ui->PushPanel(UIPanelType::WishPanel);
  EXPECT_EQ(again, wish);
  EXPECT_EQ(canvas->childCount(), 2);
  EXPECT_EQ(wish->GetCanvasGroup()->alpha(), 1);
  EXPECT_EQ(wish->gameObject()->Find("Label")->GetComponent<Text>()->text(), "changed");
  // The exit left wish on the stack, so the new push adds a second entry for it.
  EXPECT_EQ(ui->StackContents(), (std::vector<BasePanel*>{game, wish, wish}));
}

TEST_F(PanelManagerTest, CloseCallbackRunsOnEveryExitUntilReplaced) {
  UseProbeAssets();
  MakeCanvas();
  BasePanel* wish = ui->PushPanel(UIPanelType::WishPanel);
  wish->OnExit(); // no close action: only hides
  EXPECT_EQ(wish->GetCanvasGroup()->alpha(), 0);

  int first = 0, second = 0;
  wish->closeCallback = [&] { ++first; };
  ui->PushPanel(UIPanelType::WishPanel);
  wish->OnExit();
  ui->PushPanel(UIPanelType::WishPanel);
  wish->OnExit();
  EXPECT_EQ(first, 2);

  // An action that sets another one while it runs: the running one finishes, the new one runs next time.
  wish->closeCallback = [&] {
    // The first exit raises first from 2 to 3 and installs the replacement; the second exit runs
    // that one and leaves first at 3.
    ++first;
    wish->closeCallback = [&] { ++second; };
  };
  wish->OnExit();
  wish->OnExit();
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 1);
}

TEST_F(PanelManagerTest, PopExitsTheTopAndResumesTheNext) {
  UseProbeAssets();
  MakeCanvas();
  ui->PopPanel(); // empty: nothing happens
  EXPECT_TRUE(calls.empty());

  ui->PushPanel(UIPanelType::GamePanel);
  BasePanel* wish = ui->PushPanel(UIPanelType::WishPanel);
  int closed = 0;
  wish->closeCallback = [&] { ++closed; };
  calls.clear();
  ui->PopPanel();
  EXPECT_EQ(calls, (std::vector<std::string>{"Wish.OnExit", "Game.OnResume"}));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(ui->StackContents().size(), 1u);
  // This pop exits Game with nothing beneath it to resume; the one after it meets an empty stack.
  ui->PopPanel();
  ui->PopPanel();
  EXPECT_TRUE(ui->StackContents().empty());
}

TEST_F(PanelManagerTest, CloseButtonBoundInTheTemplateRunsTheOverride) {
  UseProbeAssets();
  // Replaces the probe template before anything has loaded it. The button's target is its parent,
  // the panel root, and the method name is the one RegisterPanelType builds.
  assets.Write("UI/Wish.json", R"({"name": "Wish", "components": [{"type": "ProbePanel"}, {"type": "CanvasGroup"}],
    "children": [{"name": "closeBtn", "components": [
       {"type": "Button", "onClick": [{"target": "..", "method": "ProbePanel.OnExit"}]}]}]})");
  MakeCanvas();
  BasePanel* wish = ui->PushPanel(UIPanelType::WishPanel);
  ASSERT_NE(wish, nullptr);
  wish->gameObject()->Find("closeBtn")->GetComponent<Button>()->onClick.Invoke();
  EXPECT_EQ(calls.back(), "Wish.OnExit");
  EXPECT_EQ(wish->GetCanvasGroup()->alpha(), 0);
}

TEST_F(PanelManagerTest, PanelsThatCannotBeCreatedAnswerNoneAndSayWhy) {
  UseProbeAssets();
  MakeCanvas();
  LogCapture log;
  EXPECT_EQ(ui->PushPanel(UIPanelType::RankPanel), nullptr); // no row
  EXPECT_TRUE(log.Contains("RankPanel"));
  EXPECT_EQ(ui->PushPanel(UIPanelType::InfoPanel), nullptr); // template missing
  EXPECT_TRUE(log.Contains("UI/Missing"));
  EXPECT_TRUE(ui->StackContents().empty());
  // Both failures come before a template is instantiated, so nothing is left on the canvas.
  EXPECT_EQ(Engine::Get().FindRoot("Canvas")->childCount(), 0);
}

TEST_F(PanelManagerTest, NoCanvasMeansNoPanel) {
  UseProbeAssets();
  LogCapture log;
  EXPECT_EQ(ui->GetPanel(UIPanelType::GamePanel), nullptr);
  EXPECT_TRUE(log.Contains("Canvas"));
  // A canvas that appears later is found then.
  MakeCanvas();
  // A failed search leaves the cached canvas null, so the next call searches the scene again.
  EXPECT_NE(ui->GetPanel(UIPanelType::GamePanel), nullptr);
}

TEST_F(PanelManagerTest, UnusableTablesOpenNothing) {
  struct Case {
    const char* table;
    const char* error;
  };
  // Each entry rejects the whole table, not just one row: in the second case the valid first row
  // opens nothing either.
  const Case cases[] = {
      {R"({"infoList": [{"panelTypeString": "gamePanel", "path": "UI/Game"}]})", "gamePanel"},
      {R"({"infoList": [{"panelTypeString": "GamePanel", "path": "UI/Game"},
                        {"panelTypeString": "GamePanel", "path": "UI/Wish"}]})", "two rows"},
      {R"({"rows": []})", "infoList"},
      {R"({"infoList": [{"panelTypeString": "GamePanel"}]})", "path"},
      {R"(not json)", "not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Engine::Reset();
    // The old manager would keep the result of its first read and ignore the new table.
    ui = std::make_unique<UIManager>();
    assets.Write("UIPanelType.json", c.table);
    assets.Write("UI/Game.json", ProbeTemplate("Game"));
    UseAssets(assets.dir());
    MakeCanvas();
    // The capture starts in time for the table's errors, because the push reads the table and the
    // constructor does not.
    LogCapture log;
    EXPECT_EQ(ui->PushPanel(UIPanelType::GamePanel), nullptr);
    EXPECT_TRUE(log.Contains(c.error));
  }
}

TEST_F(PanelManagerTest, APanelWhoseObjectWentIsMadeAgain) {
  UseProbeAssets();
  MakeCanvas();
  BasePanel* game = ui->PushPanel(UIPanelType::GamePanel);
  GameObject::Destroy(game->gameObject());
  // The frame lets the engine carry out the destruction and run OnDestroy, which takes the panel
  // out of the manager.
  Frames(1);
  // FindPanel is asked because it never builds; GetPanel would make a new panel and hide the
  // result.
  EXPECT_EQ(ui->FindPanel(UIPanelType::GamePanel), nullptr);
  EXPECT_TRUE(ui->StackContents().empty());
  EXPECT_NE(ui->GetPanel(UIPanelType::GamePanel), nullptr);
}

// The scene going takes the panels and the canvas with it: the manager forgets them and builds them anew in
// the next scene. A manager that goes before its panels leaves them nothing to tell.
TEST_F(PanelManagerTest, PanelsGoingAreForgottenAndAManagerGoingFirstIsForgottenByThem) {
  UseProbeAssets();
  MakeCanvas();
  ASSERT_NE(ui->PushPanel(UIPanelType::GamePanel), nullptr);
  Engine::Reset();
  EXPECT_EQ(ui->FindPanel(UIPanelType::GamePanel), nullptr);
  EXPECT_TRUE(ui->StackContents().empty());
  // The old canvas told the manager when it went, so the new one is looked up and no stale pointer
  // is used.
  MakeCanvas();
  BasePanel* again = ui->PushPanel(UIPanelType::GamePanel);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->manager(), ui.get());
  ui.reset();
  EXPECT_EQ(again->manager(), nullptr);
  Engine::Reset(); // the panel goes after its manager
}

} // namespace
