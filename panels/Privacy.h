#pragma once
// The privacy notice: a scene component on the notice's object (not a panel), drawn above the whole game
// and taking every touch until the player answers. Accepted once (the device text "Privacy" = "ok"), it
// never shows again and the game starts on the first frame; refusing quits and stores nothing, so the notice
// comes back at the next start.
//
// The policy is longer than one screen: the template gives it as pages, turned with two arrow buttons. The
// host flavour keeps progress in the cloud too, and has a policy of its own that says so.
#include "engine/Component.h"

#include <string>
#include <vector>

namespace engine {
class Button;
class Text;
} // namespace engine

class Privacy : public engine::Component {
public:
  static constexpr const char* kStoreKey = "Privacy";
  static constexpr const char* kAccepted = "ok";

  // ---- designer-set, all optional: a notice without pages shows its template's text ----
  engine::Text* content = nullptr;  // the page shown
  engine::Text* pageTxt = nullptr;  // "1/3"
  engine::Button* prevBtn = nullptr;
  engine::Button* nextBtn = nullptr;
  std::vector<std::string> pages;
  std::vector<std::string> hostPages; // the host flavour's, which tell what goes to the cloud

  const char* TypeName() const override { return "Privacy"; }
  void Bind(engine::Binder& b) override;
  void Awake() override;
  void Start() override;
  void Agreement();
  void Refuse();
  void NextPage();
  void PrevPage();
  void ShowPage(int index);
  int page() const { return page_; }

private:
  void StartGame();
  bool started_ = false; // the game starts once per run, however often the agree button is hit
  int page_ = 0;
};
