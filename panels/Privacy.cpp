#include "panels/Privacy.h"

#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"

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

void Privacy::StartGame() {
  if (started_) return;
  started_ = true;
  if (auto* gm = GameManager::instance()) gm->startGame();
}
