/*
 * Checks how pointer, hover, text and key input reaches widgets on a canvas. Tests build boxes and
 * buttons through a shared fixture, feed events straight into UIInput, and read the effect from
 * click counters or widget state, mostly without running a frame. A press and its release are
 * separate calls, so a test can move the finger, advance the time or destroy the target in
 * between. Engine::Reset runs before and after each fixture test, because the input object and the
 * scene are reached globally. One plain test covers the mapping from window to canvas points.
 */
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/Widgets.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Counts the raw pointer events, so a test can tell a press, a click and an exit apart; a Button's
// onClick would show only the click.
struct Clicks : Component, IPointerClickHandler, IPointerDownHandler, IPointerExitHandler {
  int clicks = 0, downs = 0, exits = 0;
  void OnPointerClick(Vector2) override { ++clicks; }
  void OnPointerDown(Vector2) override { ++downs; }
  void OnPointerExit() override { ++exits; }
};

class InputTest : public ::testing::Test {
protected:
  void SetUp() override {
    Engine::Reset();
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
  }
  void TearDown() override { Engine::Reset(); }

  // A raycast image centred at `c` on `parent` (the canvas by default, whose origin is its top left).
  GameObject* Box(const std::string& name, Vector2 c, Vector2 size, GameObject* parent = nullptr) {
    // Without a parent the box goes on the canvas and `c` is a canvas point. With one, the default
    // anchors stay and `c` is an offset from the parent's centre: {130, 130} on a panel centred at
    // 500,500 lands at 630,630.
    GameObject* o = GameObject::Create(name, parent ? parent : canvas);
    if (!parent) o->rect.SetAnchors({0, 0}, {0, 0});
    o->rect.SetSizeDelta(size);
    o->rect.SetAnchoredPosition(c);
    o->AddComponent<Image>();
    return o;
  }
  // The listener keeps the bare pointer, so the counter must live as long as the button can be
  // clicked; one counter may serve several buttons.
  Button* ButtonAt(const std::string& name, Vector2 c, Vector2 size, int* counter, GameObject* parent = nullptr) {
    auto* b = Box(name, c, size, parent)->AddComponent<Button>();
    b->onClick.AddListener([counter] { ++*counter; });
    return b;
  }
  // Press and release at the same point with no frame between them, which is the shortest possible
  // click.
  void Tap(Vector2 p) {
    UIInput::Get().PointerDown(p);
    UIInput::Get().PointerUp(p);
  }
  GameObject* canvas = nullptr;
};

// Under covers 350..650 and Over 400..700 each way, so 560,560 lies in both and 380,380 only in
// Under. The one created later is on top.
TEST_F(InputTest, TopmostOfOverlappingTargetsTakesTheClick) {
  int under = 0, over = 0;
  ButtonAt("Under", {500, 500}, {300, 300}, &under);
  ButtonAt("Over", {550, 550}, {300, 300}, &over);
  Tap({560, 560});
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
  Tap({380, 380}); // only the lower one is there
  EXPECT_EQ(under, 1);
  EXPECT_EQ(UIInput::Get().Raycast({5, 5}), nullptr);
}

// A panel over a button, with a button of its own in its corner. One tap on the panel's bare middle (does it
// reach the button below?), one on the panel's button (is it clicked?).
struct PointerCase {
  const char* name;
  // Runs once both buttons exist, so a case may look up "Over" below the panel and change that
  // instead of the panel.
  std::function<void(GameObject* panel)> change;
  bool reachesUnder, overClicked;
};
class PointerThrough : public InputTest, public ::testing::WithParamInterface<PointerCase> {};

// The panel covers 300..700 and Under 350..650, so the tap at 500,500 is over both, and only the
// panel's state decides who gets it. Over starts at 580 and must not react to that tap.
TEST_P(PointerThrough, WhatLetsThePointerThrough) {
  const PointerCase& c = GetParam();
  int under = 0, over = 0;
  ButtonAt("Under", {500, 500}, {300, 300}, &under);
  GameObject* panel = Box("Panel", {500, 500}, {400, 400});
  ButtonAt("Over", {130, 130}, {100, 100}, &over, panel); // canvas 580..680 each way
  c.change(panel);
  Tap({500, 500});
  EXPECT_EQ(under, c.reachesUnder ? 1 : 0) << c.name;
  EXPECT_EQ(over, 0) << c.name;
  under = 0;
  Tap({630, 630});
  EXPECT_EQ(over, c.overClicked ? 1 : 0) << c.name;
}

// Blocking and being clickable are separate. Taking the panel's own image out opens its bare
// middle but leaves its button working; a group that does not block opens the middle and silences
// the button too; a group that is not interactable silences the button yet still stops the tap.
INSTANTIATE_TEST_SUITE_P(
    Changes, PointerThrough,
    ::testing::Values(
        PointerCase{"nothing", [](GameObject*) {}, false, true},
        PointerCase{"inactive panel", [](GameObject* o) { o->SetActive(false); }, true, false},
        PointerCase{"disabled image", [](GameObject* o) { o->GetComponent<Image>()->SetEnabled(false); }, true, true},
        PointerCase{"no raycast target", [](GameObject* o) { o->GetComponent<Image>()->SetRaycastTarget(false); }, true,
                    true},
        PointerCase{"group not blocking",
                    [](GameObject* o) { o->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false); }, true, false},
        PointerCase{"group not interactable",
                    [](GameObject* o) { o->AddComponent<CanvasGroup>()->SetInteractable(false); }, false, false},
        PointerCase{"inactive button", [](GameObject* o) { o->Find("Over")->SetActive(false); }, false, false},
        PointerCase{"button not interactable",
                    [](GameObject* o) { o->Find("Over")->GetComponent<Button>()->SetInteractable(false); }, false,
                    false}),
    [](const auto& c) {
      std::string name = c.param.name;
      // GoogleTest allows no spaces in a parameter name, so "inactive panel" becomes
      // "inactivepanel".
      std::erase(name, ' ');
      return name;
    });

TEST_F(InputTest, ClickGoesToTheNearestButtonUpTheChainAndNeedsInteractable) {
  int clicks = 0;
  Button* b = ButtonAt("Btn", {500, 500}, {300, 100}, &clicks);
  GameObject* label = Box("Label", {0, 0}, {200, 80}, b->gameObject());
  Tap({500, 500}); // lands on the label, a child of the button
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(UIInput::Get().Raycast({500, 500}), label);
  b->SetInteractable(false);
  Tap({500, 500});
  EXPECT_EQ(clicks, 1);
  b->SetInteractable(true);
  // The button's own flag is true again here; a group further up is enough to switch it off, and
  // IsInteractable reports the combined result.
  canvas->AddComponent<CanvasGroup>()->SetInteractable(false);
  Tap({500, 500});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b->IsInteractable());
}

// A click needs both halves on the same target: releasing over B clicks neither A, which was
// pressed, nor B, which was not.
TEST_F(InputTest, PressAndReleaseOnDifferentTargetsIsNoClick) {
  int a = 0, b = 0;
  Button* ba = ButtonAt("A", {200, 200}, {100, 100}, &a);
  ButtonAt("B", {800, 800}, {100, 100}, &b);
  UIInput::Get().PointerDown({200, 200});
  EXPECT_TRUE(ba->pressed());
  UIInput::Get().PointerMove({800, 800});
  EXPECT_FALSE(ba->pressed()); // the pressed look follows the finger off the button
  UIInput::Get().PointerUp({800, 800});
  EXPECT_EQ(a + b, 0);
  EXPECT_FALSE(ba->pressed());
}

TEST_F(InputTest, MaskClipsHitsOfItsSubtree) {
  int clicks = 0;
  GameObject* mask = Box("Mask", {500, 500}, {200, 200});
  mask->AddComponent<Mask>();
  // With the mask's own image out of the raycast, only the button can take the hit, yet the mask
  // still clips. It covers 400..600 across and the button 200..800, so 700 is on the button but
  // cut off.
  mask->GetComponent<Image>()->SetRaycastTarget(false);
  ButtonAt("Wide", {0, 0}, {600, 100}, &clicks, mask);
  Tap({700, 500}); // on the button, outside the mask
  EXPECT_EQ(clicks, 0);
  Tap({550, 500});
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, HigherSortingOrderCanvasIsOnTop) {
  int low = 0, high = 0;
  GameObject* other = GameObject::Create("Top");
  other->AddComponent<Canvas>()->SetSortingOrder(5);
  // Box sets top-left anchors only for children of the default canvas, so they are set here to
  // make 500,500 the same point on both canvases.
  ButtonAt("High", {500, 500}, {100, 100}, &high, other)->gameObject()->rect.SetAnchors({0, 0}, {0, 0});
  ButtonAt("Low", {500, 500}, {100, 100}, &low);
  Tap({500, 500});
  EXPECT_EQ(high, 1);
  EXPECT_EQ(low, 0);
}

// The child box is what the pointer hits; the handler on its parent still receives the events.
TEST_F(InputTest, PointerHandlersGetDownClickAndExit) {
  GameObject* o = Box("Handler", {500, 500}, {200, 200});
  auto* h = o->AddComponent<Clicks>();
  Box("Child", {0, 0}, {50, 50}, o);
  Tap({500, 500});
  EXPECT_EQ(h->downs, 1);
  EXPECT_EQ(h->clicks, 1);
  EXPECT_EQ(h->exits, 1); // the finger lifts off
  UIInput::Get().PointerDown({500, 500});
  UIInput::Get().PointerMove({900, 900});
  EXPECT_EQ(h->exits, 2);
  UIInput::Get().PointerUp({900, 900});
  EXPECT_EQ(h->clicks, 1);
  // Still two: the exit was already sent when the finger moved away, and the release does not send
  // it again.
  EXPECT_EQ(h->exits, 2);
}

TEST_F(InputTest, DestroyedPressTargetIsForgotten) {
  int clicks = 0;
  Button* b = ButtonAt("Btn", {500, 500}, {100, 100}, &clicks);
  UIInput::Get().PointerDown({500, 500});
  GameObject::Destroy(b->gameObject());
  // A frame passes between the destruction and the release, so the release arrives when the
  // pressed button is gone and must not be delivered to it.
  Engine::Get().Frame(1 / 60.0f);
  UIInput::Get().PointerUp({500, 500});
  EXPECT_EQ(clicks, 0);
}

TEST_F(InputTest, ClickFocusesInputFieldAndClickElsewhereEndsEditing) {
  GameObject* fieldObj = Box("Field", {500, 300}, {600, 100});
  GameObject::Create("Text", fieldObj)->AddComponent<Text>();
  auto* field = fieldObj->AddComponent<InputField>();
  std::vector<std::string> ended;
  field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });
  Tap({500, 300});
  EXPECT_TRUE(field->isFocused());
  UIInput::Get().TextInput("福");
  UIInput::Get().Composition("zhu");
  // Unfinished input is held apart from the text, so "zhu" never shows up in text().
  EXPECT_EQ(field->composition(), "zhu");
  UIInput::Get().TextInput("祝");
  EXPECT_EQ(field->text(), "福祝");
  // Nothing lies at this point; a tap on empty canvas is enough to take the focus away, and text
  // typed afterwards is dropped.
  Tap({100, 1800});
  EXPECT_FALSE(field->isFocused());
  UIInput::Get().TextInput("x");
  EXPECT_EQ(field->text(), "福祝");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], "福祝");
}

TEST(Letterbox, WindowPointsMapToCanvasWithBars) {
  // A wide window: bars left and right, the canvas 960 high.
  Vector2 c = WindowToCanvas({480, 540}, {960, 1080});
  EXPECT_NEAR(c.x, 540, 0.01);
  EXPECT_NEAR(c.y, 960, 0.01);
  // The smaller ratio wins: 960/1080 is about 0.89 and 1080/1920 is 0.5625. The canvas is then
  // 607.5 wide in the window, which leaves a bar of 176.25 on either side, and the window's left
  // bar edge maps to canvas x 0.
  Letterbox lb = ComputeLetterbox({960, 1080});
  EXPECT_NEAR(lb.scale, 0.5625, 1e-4);
  EXPECT_NEAR(lb.offset.x, (960 - 1080 * 0.5625) / 2, 1e-3);
  EXPECT_NEAR(lb.offset.y, 0, 1e-3);
  EXPECT_NEAR(WindowToCanvas({lb.offset.x, 0}, {960, 1080}).x, 0, 1e-3);
}

} // namespace

namespace {

TEST_F(InputTest, PressesWithinAGuardDoNothingNotEvenTheirRelease) {
  int clicks = 0;
  Button* b = ButtonAt("B", {100, 100}, {80, 80}, &clicks);
  UIInput& in = UIInput::Get();
  in.IgnorePressesFor(0.3);
  in.PointerDown({100, 100});
  EXPECT_FALSE(b->pressed()) << "a swallowed press shows no pressed look";
  // The clock is moved by hand; the guard is measured against Time::time and no frame has to run.
  Time::time += 0.5; // the release comes after the guard: it still belongs to the swallowed press
  in.PointerUp({100, 100});
  EXPECT_EQ(clicks, 0);
  in.PointerDown({100, 100});
  in.PointerUp({100, 100});
  EXPECT_EQ(clicks, 1) << "after the guard a tap clicks again";
  // A longer guard is not cut short by a shorter one asked for later.
  in.IgnorePressesFor(1.0);
  in.IgnorePressesFor(0.1);
  // Half a second on, the guard of 0.1 would have ended, and only the one of 1.0 can still hold.
  Time::time += 0.5;
  EXPECT_TRUE(in.ignoringPresses());
}

TEST_F(InputTest, HoverShowsOnTheInteractableButtonUnderTheMouseOnly) {
  int clicks = 0;
  Button* a = ButtonAt("A", {100, 100}, {80, 80}, &clicks);
  Button* off = ButtonAt("Off", {300, 100}, {80, 80}, &clicks);
  off->SetInteractable(false);
  UIInput& in = UIInput::Get();
  in.Hover({100, 100});
  EXPECT_TRUE(a->hovered());
  in.Hover({300, 100});
  EXPECT_FALSE(a->hovered());
  EXPECT_FALSE(off->hovered()) << "a button that cannot be pressed has no hover look";
  // Hovered again first, so that the missing hover look below comes from the press and not from
  // the mouse being elsewhere.
  in.Hover({100, 100});
  in.PointerDown({100, 100});
  EXPECT_FALSE(a->hovered()) << "pressed, not hovered";
  EXPECT_TRUE(a->pressed());
  in.PointerUp({100, 100});
  in.Hover({100, 100});
  in.HoverEnd(); // the mouse left the window
  EXPECT_FALSE(a->hovered());
}

TEST_F(InputTest, BackAndEnterGoToTheGamesHandlers) {
  UIInput& in = UIInput::Get();
  int backs = 0, enters = 0;
  // The handlers set below capture this test's locals by reference, so the former ones are put
  // back at the end; left in place they would refer to counters that no longer exist.
  auto keepBack = in.backHandler, keepEnter = in.enterHandler;
  in.backHandler = [&] { ++backs; };
  in.enterHandler = [&] { ++enters; };
  in.Back();
  in.Enter();
  // No widget lies here: a finger down anywhere is enough to hold back the Back key, so the count
  // stays at one.
  in.PointerDown({5, 5});
  in.Back(); // a finger is on the screen: it finishes first
  in.PointerUp({5, 5});
  EXPECT_EQ(backs, 1);
  EXPECT_EQ(enters, 1);
  in.backHandler = keepBack;
  in.enterHandler = keepEnter;
}

} // namespace
