#pragma once
// The wish screen: the player writes a wish and makes it by spending one wish. Blocked words are taken out
// of the text while it is typed; a decorative icon can be changed; opening the screen runs the main
// screen's pending all-lit action (a fresh row of titles).
#include "config/Config.h"
#include "config/OrderedDict.h"
#include "ui/BasePanel.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Button;
class Image;
class InputField;
class Text;
struct AudioClip;
struct Sprite;
} // namespace engine
class Game;
class UIManager;

class WishPanel : public BasePanel {
public:
  // ---- designer-set widgets and sprites ----
  engine::Image* icon = nullptr;
  engine::Button* refreshBtn = nullptr;
  engine::Text* wishContent = nullptr; // shows the input's text
  engine::InputField* inputField = nullptr;
  engine::Button* costBtn = nullptr;
  engine::Button* closeBtn = nullptr;
  engine::Text* redBagCnt = nullptr;
  std::vector<std::shared_ptr<engine::Sprite>> icons;
  std::shared_ptr<engine::AudioClip> wishMadeAudio; // played when a wish is made

  int iconInd = 0;
  OrderedDict<int, std::shared_ptr<const ShieldingConfig>> shielding;
  const std::string defaultStr = "愿望：";
  static constexpr const char* kWishSentText = "心愿已收进愿望单";
  // Development switch: a wish can be made with none left. Off on the first frame.
  bool test = false;
  Game* game = nullptr;

  // Pushes the wish screen; `whenOpen` runs as it opens, in one store operation with its badge going off
  // (the main screen's lit row draws its fresh row so). Answers the screen, none when it cannot be made.
  static WishPanel* Open(UIManager& ui, std::function<void()> whenOpen = {});

  const char* TypeName() const override { return "WishPanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;
  void OnEnter() override;

  void UpdateWishCnt();
  void OnRefresh();
  void OnCost();
  // The blocked-word filter, run on every change of the input's text.
  void OnInputChanged(const std::string& t);
  // Enter makes the wish, as the wish button does.
  void OnEnterKey() override { OnCost(); }

  // The probe of a text: only its common Chinese ideographs (U+4E00 to U+9FA5), in order.
  static std::string Probe(std::string_view text);
  // The text without the characters the font cannot draw (emoji among them) and bytes that are no UTF-8.
  static std::string DrawableOnly(std::string_view text);
  // The text without any of the characters of word, wherever they stand.
  static std::string RemoveCharsOf(std::string_view text, std::string_view word);
  // A wish as stored: '|' separates the stored wishes, so each one in the text becomes the full-width '｜'.
  static std::string StoredWishText(std::string_view text);

private:
  std::function<void()> whenOpen_; // only while Open pushes the screen
  void ShowIcon();
  // The wish as typed (the input's own text: the text widget also shows the caret and the IME composition).
  std::string CurrentWish() const;
};
