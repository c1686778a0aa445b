#pragma once
// The treasure bag: every title of the title table with the number the player owns, the treasure-bag level
// with its per-tap value, and the wishes the player may make. The one-key exchange takes one of every title
// for one wish and sets the tap reward to the value of the treasure-bag level.
//
// Six slots to a page; paging hides the slots of earlier pages so the template's layout pulls the next ones
// into view. Every entry starts again on the first page with the stored counts.
#include "config/Config.h"
#include "config/OrderedDict.h"
#include "ui/BasePanel.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Button;
class FeedbackPlayer;
class GameObject;
class Image;
class Text;
struct Prefab;
} // namespace engine
class Game;

class TreasureBagPanel : public BasePanel {
public:
  static constexpr int kSlotsPerPage = 6;

  engine::Button* closeBtn = nullptr;
  engine::Button* oneKeyBtn = nullptr;
  engine::GameObject* content = nullptr; // its child "0" is the slot template
  engine::Text* LvTitle = nullptr;
  engine::Text* LvCnt = nullptr;
  engine::Image* LvFill = nullptr;
  engine::Text* redBagCnt = nullptr;
  engine::FeedbackPlayer* soundFeedbacks = nullptr;
  engine::Button* leftPageBtn = nullptr;
  engine::Button* rightPageBtn = nullptr;
  engine::Text* pageTxt = nullptr; // optional: "page/pages" beside the page buttons
  engine::Text* collectedTxt = nullptr; // optional: the titles owned of all the title table holds
  // Built from this when the table has more titles than content has slots.
  std::shared_ptr<engine::Prefab> slotPrefab;

  int curInd = 0;
  int totalPageCnt = 0;
  const std::string lvTitleStr = "祈福值：";
  std::vector<std::shared_ptr<const TreasureBagConfig>> treasureBagConfigs;
  std::vector<std::shared_ptr<const TitleConfig>> allTitleConfigs;
  OrderedDict<int, int> titleDic;
  int curLevel = 0;
  int curExp = 0;
  std::shared_ptr<const TreasureBagConfig> curConfig;
  std::vector<engine::GameObject*> targets;
  Game* game = nullptr;

  const char* TypeName() const override { return "TreasureBagPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void OnEnter() override;

  void InitUI();
  void OnOneKey();
  bool HadAllKindTitles() const;
  // The titles an exchange still lacks, the first few by name.
  std::string MissingTitles() const;
  void OnLeftPage();
  void OnRightPage();

  // "005/1": the owned count with at least three digits.
  static std::string FormatOwned(int owned);

private:
  engine::GameObject* SlotAt(int index);
  void UpdatePageTxt();
};
