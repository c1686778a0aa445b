/*
 * Makes GameManager known to the component registry under text names, together with the methods
 * that designers can bind.
 */
#include "core/CoreComponents.h"

#include "core/GameManager.h"
#include "engine/Prefab.h"

void RegisterCoreComponents() {
  using engine::ComponentRegistry;
  ComponentRegistry::Register<GameManager>("GameManager");
  // These strings are lookup names, independent of the C++ identifiers: renaming a method must
  // leave its string alone, or bindings using the old name no longer match.
  ComponentRegistry::RegisterMethod<GameManager>("GameManager.startGame", &GameManager::startGame);
  ComponentRegistry::RegisterMethod<GameManager>("GameManager.showGameMain", &GameManager::showGameMain);
  ComponentRegistry::RegisterMethod<GameManager>("GameManager.GameInit", &GameManager::GameInit);
  ComponentRegistry::RegisterMethod<GameManager>("GameManager.OnReset", &GameManager::OnReset);
  ComponentRegistry::RegisterMethod<GameManager>("GameManager.GetTitle", &GameManager::GetTitle);
  ComponentRegistry::RegisterMethod<GameManager>("GameManager.InitBgmVolumeSet", &GameManager::InitBgmVolumeSet);
}
