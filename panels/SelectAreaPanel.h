#pragma once
// The area choice: the provinces of the province table, one row each. The player picks a row and confirms;
// the area is stored once and the ranking shows the avatar on its row. With an area stored the confirm
// button gives way to its greyed look: the area cannot be changed later.
#include "config/Config.h"
#include "ui/BasePanel.h"

#include <memory>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
struct Prefab;
} // namespace engine
class Game;

class SelectAreaPanel : public BasePanel {
public:
  // ---- designer-set ----
  engine::Text* userName = nullptr;
  engine::Text* curArea = nullptr;
  engine::Image* userIcon = nullptr;
  engine::GameObject* content = nullptr;     // the province rows; row "0" is the template of the others
  std::shared_ptr<engine::Prefab> rowPrefab; // row "0"'s tree, to build the others from
  engine::Button* changeBtn = nullptr;
  engine::GameObject* grayChangeBtn = nullptr;
  engine::Button* closeBtn = nullptr;

  int selectAreaId = 0; // the area picked here, 0 when none
  std::vector<std::shared_ptr<const ProvinceConfig>> provinceConfigs;
  std::vector<engine::GameObject*> targets;
  Game* game = nullptr;

  const char* TypeName() const override { return "SelectAreaPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;

  void InitUI();
  // The host's nickname and avatar in the header, when the manager holds them.
  void ShowUser();
  void OnChange(); // asks once more, then Choose
  void Choose();   // stores the picked area for good
  void UpdateChangeBtn(int areaId);
  // The pick of the row at that position: it alone is lit, and its area is the one confirmed.
  void OnPick(int index);

private:
  static void Light(engine::GameObject* row, bool lit);
};
