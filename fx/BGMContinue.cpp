/*
 * Starts the bound music source again when it is not playing, on a host callback that Start
 * registers or by a direct call of OnShowBgm.
 */
#include "fx/BGMContinue.h"

#include "core/GameManager.h"
#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "host/HostPlatform.h"
#include "online/HostBridge.h"

void BGMContinue::Bind(engine::Binder& b) { b.Field("bgm", bgm); }

void BGMContinue::Start() {
  // Without a game, outside WebGL or without a host, no handler is registered.
  Game* gm = Game::Of(*this);
  // The host tells when the game may play its music again: on every show.
  if (gm && gm->IsWebGL())
    if (host::HostPlatform* h = HostOf(gm)) h->OnAudioResume([this](const std::string&) { OnShowBgm(); });
}

void BGMContinue::OnShowBgm() {
  if (!bgm) {
    engine::Debug::LogError("BGMContinue on '{}': no music source set", gameObject()->Path());
    return;
  }
  bool playing = bgm->isPlaying();
  engine::Debug::Log("bgm.isPlaying:{0}", playing ? "True" : "False");
  if (!playing) bgm->Play();
}
