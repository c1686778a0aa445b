#pragma once
// Carries the handler that resumes the music when the host shows the game again.
#include "engine/Component.h"

namespace engine {
class AudioSource;
}

class BGMContinue : public engine::Component {
public:
  const char* TypeName() const override { return "BGMContinue"; }
  engine::AudioSource* bgm = nullptr;

  void Start() override;
  void Bind(engine::Binder& b) override;
  // The music handler: starts bgm again when it is not playing.
  void OnShowBgm();
};
