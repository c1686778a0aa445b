#pragma once
// The province ranking: the provinces by score, highest first. The top three rows carry their phrase, colour
// and effect; every other row the fourth phrase. The player's avatar shows on the row of the player's own
// province only. The change button opens the area screen.
//
// The device flavour shows a fixed sample list; the host flavour fills the list from the host's ranking.
// Rows are made on demand from the row template and reused by name ("0", "1", ...); rows beyond the current
// list stay hidden.
#include "engine/Math.h"
#include "panels/RankPanels.h"
#include "ui/BasePanel.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
struct Prefab;
class Text;
} // namespace engine
class Game;

class RankPanel : public BasePanel {
public:
  // Taps on the hidden test button beyond this upload the area.
  static constexpr int kCheatTaps = 50;

  // ---- designer-set ----
  engine::GameObject* rankContent = nullptr; // the rows; its child "temple" is the row template
  // The row template's own tree: the engine copies prefabs, not live objects, so new rows are built from it.
  std::shared_ptr<engine::Prefab> rowPrefab;
  // At least four "#rrggbb[aa]" texts: 0 to 2 colour the top three rows, 3 the phrase of every other row.
  std::vector<std::string> colors;
  std::vector<std::string> effects; // three prefab paths, the effects of the top three rows
  engine::Button* closeBtn = nullptr;
  engine::Button* changeBtn = nullptr;
  engine::Button* cheatBtn = nullptr; // may be absent
  engine::Text* emptyTxt = nullptr;   // what an empty or unreachable ranking says instead of rows

  const std::array<std::string, 4> FirstThreeState{"紫气东来", "万福金安", "大富大贵", "前程似锦"};
  std::vector<engine::GameObject*> targets; // the rows shown, in rank order
  int cnt = 0;                              // taps on cheatBtn since the last entry
  Game* game = nullptr;

  const char* TypeName() const override { return "RankPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;
  void OnEnter() override;

  // The list of the device flavour, in this order.
  static const std::vector<RankData>& SampleRanks();

  // Fills the rows; none leaves the list empty.
  void ShowRank(std::optional<std::vector<RankData>> rows);
  // Shows the avatar on the row of that area only; 0 or below hides every avatar.
  void ShowMyIcon(int myAreaId);
  // The host's avatar, once downloaded, on the rows shown.
  void ShowAvatar();
  // The host flavour asks the host's ranking again (every entry, and after the area was sent).
  void Refresh();
  void OnCheat();

private:
  engine::GameObject* RowAt(int index);
  engine::Color ColorAt(std::size_t index) const;

  std::vector<engine::Color> parsedColors_;
  std::vector<std::shared_ptr<engine::Prefab>> effectPrefabs_;
};
