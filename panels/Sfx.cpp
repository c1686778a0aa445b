/*
 * Plays a named clip through the game an object belongs to, or does nothing when the game or the
 * clip is missing.
 */
#include "panels/Sfx.h"

#include "core/Game.h"
#include "engine/Resources.h"

namespace sfx {

void Play(const engine::GameObject* from, std::string_view clip) {
  auto* gm = Game::Of(from);
  if (!gm) return;
  if (auto c = engine::Resources::LoadAudio(clip)) gm->audio.PlaySound(c);
}

} // namespace sfx
