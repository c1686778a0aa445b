// Every screen with a red title ribbon writes its title light with a dark outline. A dark title on the ribbon
// is hard to read, yet it is too small a part of a screen for the reference pictures to tell it apart.
#include "bless_fixture.h"

#include "ui/UIPanelType.h"

namespace blesstest {
namespace {

constexpr const char* kRibbon = "Sprites/UI/ribbon_title";

float Luminance(const engine::Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

bool OnRibbon(const engine::GameObject* o) {
  const engine::GameObject* parent = o->parent();
  const auto* image = parent ? parent->GetComponent<engine::Image>() : nullptr;
  return image && image->sprite() && image->sprite()->name == kRibbon;
}

std::vector<engine::Text*> RibbonTitles(engine::GameObject* root) {
  std::vector<engine::Text*> titles;
  for (engine::Text* t : root->GetComponentsInChildren<engine::Text>(true))
    if (OnRibbon(t->gameObject())) titles.push_back(t);
  return titles;
}

void CheckRibbonTitles(engine::GameObject* root) {
  for (engine::Text* t : RibbonTitles(root)) {
    const std::string where = t->gameObject()->Path() + " \"" + t->text() + "\"";
    EXPECT_GE(Luminance(t->color()), 0.8f) << where << " is too dark for the red ribbon";
    EXPECT_GT(t->outlineWidth(), 0.f) << where << " has no outline";
    EXPECT_LE(Luminance(t->outlineColor()), 0.35f) << where << " needs a dark outline";
  }
}

TEST_F(PanelsTest, RibbonTitlesAreLightWithADarkOutline) {
  Boot();
  for (int type = 0; type < kUIPanelTypeCount; ++type) {
    // The template is built on the push; no frame needs to run for its widgets.
    BasePanel* panel = run->game.ui.PushPanel(static_cast<UIPanelType>(type));
    ASSERT_NE(panel, nullptr) << type;
    CheckRibbonTitles(panel->gameObject());
  }
  // The notices whose titles were once dark keep their ribbon, so the check above still covers them.
  for (UIPanelType type : {UIPanelType::SettingPanel, UIPanelType::ReadyPanel, UIPanelType::ResetPanel})
    EXPECT_EQ(RibbonTitles(run->game.ui.FindPanel(type)->gameObject()).size(), 1u) << static_cast<int>(type);
}

} // namespace
} // namespace blesstest
