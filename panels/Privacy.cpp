/*
 * Holds the start of the game until the privacy notice is accepted, and turns the pages of the
 * policy. Awake picks the page list and wires the arrows; Start then skips the notice if an
 * acceptance is stored. Every page turn goes through ShowPage, which keeps page_ in range.
 */
#include "panels/Privacy.h"

#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Prefab.h"
#include "engine/Widgets.h"
#include "panels/NoticePanelsDetail.h"
#include "ui/ButtonWiring.h"

#include <algorithm>
#include <string>

void Privacy::Bind(engine::Binder& b) {
  b.Field("content", content);
  b.Field("pageTxt", pageTxt);
  b.Field("prevBtn", prevBtn);
  b.Field("nextBtn", nextBtn);
  b.Field("pages", pages);
  b.Field("hostPages", hostPages);
}

void Privacy::Awake() {
  // The host's pages replace the whole list; an empty hostPages leaves the common one in use.
  if (engine::Application::platform() == "host" && !hostPages.empty()) pages = hostPages;
  if (pages.empty()) return; // one page in the template: nothing to turn
  WireButton(prevBtn, this, "Privacy", "prevBtn", [this] { PrevPage(); });
  WireButton(nextBtn, this, "Privacy", "nextBtn", [this] { NextPage(); });
  ShowPage(0);
}

void Privacy::Start() {
  if (engine::PlayerPrefs::GetString(kStoreKey, "") == kAccepted) {
    gameObject()->SetActive(false);
    StartGame();
    return;
  }
  gameObject()->SetActive(true);
}

void Privacy::Agreement() {
  gameObject()->SetActive(false);
  StartGame();
  engine::PlayerPrefs::SetString(kStoreKey, kAccepted);
}

void Privacy::Refuse() {
  engine::Debug::Log("拒绝协议，退出游戏");
  engine::Application::Quit();
}

void Privacy::NextPage() { ShowPage(page_ + 1); }
void Privacy::PrevPage() { ShowPage(page_ - 1); }

void Privacy::ShowPage(int index) {
  if (pages.empty()) return;
  const int last = static_cast<int>(pages.size()) - 1;
  // With three pages, a step past the last asks for 3 and gets 2, and a step before the first asks
  // for -1 and gets 0.
  page_ = std::clamp(index, 0, last);
  if (content) content->SetText(pages[static_cast<size_t>(page_)]);
  if (pageTxt) pageTxt->SetText(std::to_string(page_ + 1) + "/" + std::to_string(last + 1));
  notice_detail::Show(prevBtn, page_ > 0);
  notice_detail::Show(nextBtn, page_ < last);
}

void Privacy::StartGame() {
  // Both Start and Agreement can lead here, so the flag keeps the second from starting the game
  // again.
  if (started_) return;
  started_ = true;
  if (auto* gm = Game::Of(*this)) gm->manager->startGame();
}
