#pragma once
// The ranking screens over the blessing screens' fixture: the game's own templates, a fresh player store and
// a stand-in main screen.
#include "bless_fixture.h"

#include "panels/FriendsRankPanel.h"
#include "panels/RankPanel.h"
#include "panels/SelectAreaPanel.h"

#include <string>

namespace blesstest {

class RankTest : public PanelsTest {
protected:
  RankPanel* OpenRank() { return Push<RankPanel>(UIPanelType::RankPanel); }
  SelectAreaPanel* OpenArea() { return Push<SelectAreaPanel>(UIPanelType::SelectAreaPanel); }
  static void StoreArea(int area) { PlayerStore::SaveIntData("UserArea", area); }

  // "area score phrase" of every row shown, top first.
  static std::string Rows(RankPanel* p) {
    std::string s;
    for (engine::GameObject* row : p->targets)
      s += (s.empty() ? "" : "|") + TextOf(row, "RankNum") + " " + TextOf(row, "Area") + " " + TextOf(row, "Number") +
           " " + TextOf(row, "State");
    return s;
  }
  // The areas of the rows that show the avatar.
  static std::string AvatarRows(RankPanel* p) {
    std::string s;
    for (engine::GameObject* row : p->targets)
      if (Shown(row, "Icon")) s += (s.empty() ? "" : ",") + TextOf(row, "Area");
    return s;
  }
  // "1" per lit province row, "0" per resting one; a row with both or neither backgrounds shows "?".
  static std::string Lit(SelectAreaPanel* p) {
    std::string s;
    for (engine::GameObject* row : p->targets) {
      const bool lit = Shown(row, "LightBg"), normal = Shown(row, "NormalBg");
      s += lit == normal ? '?' : lit ? '1' : '0';
    }
    return s;
  }
  static std::string LitExcept(std::size_t count, int index) {
    std::string s(count, '0');
    if (index >= 0) s[static_cast<std::size_t>(index)] = '1';
    return s;
  }
};

} // namespace blesstest
