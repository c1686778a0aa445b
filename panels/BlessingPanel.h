#pragma once
// The blessing cat choice: the cats of the designer data two to a page, the cat in use marked, a locked cat
// unlocked by a rewarded video, and the cat chosen for the main screen confirmed with ok.
//
// Paging hides the slots of earlier pages: the template's layout skips inactive slots, so the next two move
// into the visible area. Nothing here resets the page on entry, so the screen reopens where it was left.
#include "config/GameData.h"
#include "ui/BasePanel.h"

#include <memory>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Text;
struct Prefab;
} // namespace engine
class Game;
class BlessingPanel;

// The buttons of one cat slot, made afresh on every refresh.
struct BlessingCatSlot {
  CatInfo info;
  engine::GameObject* slot = nullptr;
  BlessingPanel* owner = nullptr;

  void OnSelect() const;
  void OnUnlockRequest() const;
  // Runs once the unlock video has paid out.
  void OnUnlocked() const;
};

class BlessingPanel : public BasePanel {
public:
  static constexpr int kCatsPerPage = 2;

  engine::Text* pageTxt = nullptr;
  engine::Button* leftPageBtn = nullptr;
  engine::Button* rightPageBtn = nullptr;
  engine::Button* okBtn = nullptr;
  engine::GameObject* content = nullptr; // its child "0" is the slot template
  engine::Button* closeBtn = nullptr;
  engine::Text* ownedTxt = nullptr; // optional: the cats owned of all the designer data holds
  // Built from this when there are more cats than slots under content.
  std::shared_ptr<engine::Prefab> slotPrefab;

  int selectCatId = 0;
  int curInd = 0;
  int totalPageCnt = 0;
  std::vector<engine::GameObject*> targets;
  Game* game = nullptr;

  const char* TypeName() const override { return "BlessingPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;
  void OnEnter() override;

  void InitUI();
  void OnClickOk();
  void OnLeftPage();
  void OnRightPage();
  void UpdatePageTxt();

private:
  friend struct BlessingCatSlot;
  engine::GameObject* SlotAt(int index);
  void SetTargetActive(int index, bool active);
};
