#pragma once
// A run for tests that play the game without the boot: the run's game, and the objects made for the run
// with the game as their context, the manager among them as a scene would hold it.
#include "core/GameManager.h"
#include "engine/GameObject.h"

#include <string>
#include <utility>

struct TestGame {
  Game game;

  engine::GameObject* Object(std::string name) { return engine::GameObject::Create(std::move(name), nullptr, &game); }
  // The run's manager, made when the run has none yet (its creation runs the start-up at once).
  GameManager* Manager() {
    if (!game.manager) Object("GameManager")->AddComponent<GameManager>();
    return game.manager;
  }
};
