#pragma once
// Tries the cloud functions by hand: starts the host's cloud on its own, logs the host's hide and show, and
// offers three actions for test buttons that send fixed sample payloads and log every answer. The game's
// screens do not use it; `--cloud-test` opens a small panel with its three buttons.
#include "engine/Component.h"

#include <string>

class WXCloudTest : public engine::Component {
public:
  std::string testJson; // a text resource set in the scene; not read

  const char* TypeName() const override { return "WXCloudTest"; }
  void Bind(engine::Binder& b) override;
  void Start() override;

  void CallSetRank();
  void CallSetUserData();
  void CallGetUserData();
};

// The test panel over the game: a title and the three buttons (the host flavour only).
class Game;

// The panel, made for the run of the game.
void OpenCloudTestPanel(Game& game);
void RegisterCloudTest();
