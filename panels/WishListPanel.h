#pragma once
// The wish list: the wishes made, one a page, on a greeting card with the player's avatar and nickname and
// the number of days since the first wish. The card's background can be changed and a picture of the card
// saved.
#include "ui/BasePanel.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
struct Sprite;
} // namespace engine
class Game;

class WishListPanel : public BasePanel {
public:
  // ---- designer-set widgets and objects ----
  engine::Text* PageTxt = nullptr;
  engine::Button* leftPageBtn = nullptr;
  engine::Button* rightPageBtn = nullptr;
  engine::GameObject* wishContent = nullptr; // the card; "0/WishContent" under it shows the wish
  engine::Button* closeBtn = nullptr;
  engine::Image* userIcon = nullptr;
  engine::Text* userName = nullptr;
  engine::Button* refreshBtn = nullptr;
  engine::Button* shareBtn = nullptr;
  engine::Text* wishDayTxt = nullptr;
  std::vector<std::shared_ptr<engine::Sprite>> icons;
  std::vector<engine::GameObject*> selectBgs; // the card backgrounds; the one at curBgInd is shown
  engine::GameObject* emptyHint = nullptr;    // shown on the card while no wish has been made

  int curBgInd = 0;
  int curInd = 0;
  int totalPageCnt = 0;
  engine::Text* firstContent = nullptr;
  std::vector<std::string> wishes;
  Game* game = nullptr;

  const char* TypeName() const override { return "WishListPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnEnter() override;

  void UpdatePageTxt();
  void OnLeftPage();
  void OnRightPage();
  void OnRefresh();
  void OnShare();

  // "祈福第NNN天": the 24-hour periods since the first wish, counting the first one; 0 with no wish made.
  int WishDays(int firstWishDay) const;
  static std::string WishDayText(int days);
  // A picture of the card is being taken (the share button waits for it).
  bool capturing() const { return capturing_; }

private:
  void ShowWish();
  void ShowBackground();
  bool capturing_ = false;
  int captureFrame_ = 0;
};
