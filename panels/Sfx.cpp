#include "panels/Sfx.h"

#include "core/GameManager.h"
#include "engine/Resources.h"

namespace sfx {

void Play(std::string_view clip) {
  auto* gm = GameManager::instance();
  if (!gm) return;
  if (auto c = engine::Resources::LoadAudio(clip)) gm->audio.PlaySound(c);
}

} // namespace sfx
