#pragma once
// The title award: the title a red bag gave, on the festive background and with the fanfare when the title
// belongs to the current row of random titles, on the plain one otherwise.
//
// The game manager pushes the panel and calls Init before it lights the title in the row, so a title of the
// row counts as "in the row" whether it was lit before or not.
#include "ui/BasePanel.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Button;
class FeedbackPlayer;
class GameObject;
class Text;
struct AudioClip;
} // namespace engine

class GetBlessNamePanel : public BasePanel {
public:
  engine::Button* closeBtn = nullptr;
  engine::Text* nameTxt = nullptr;
  engine::GameObject* normalBg = nullptr;
  engine::GameObject* lightBg = nullptr;
  // 0: an ordinary title; 1: a title of the row of random titles.
  std::vector<std::shared_ptr<engine::AudioClip>> audioes;
  // The player on the panel's own object; its first feedback plays the sound.
  engine::FeedbackPlayer* feedbacks = nullptr;

  const char* TypeName() const override { return "GetBlessNamePanel"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void OnExit() override;

  void Init(const std::string& titelName);

  // The note of a title of the row that was lit already.
  static constexpr const char* kAlreadyLitNote = "这句已点亮，收进百宝袋";

private:
  std::string litNote_; // the template's note for a title that lights up now
};
