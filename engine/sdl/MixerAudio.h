#pragma once
// The sound device of the window front, on SDL_mixer.
#include "engine/Audio.h"

#include <memory>

namespace engine::sdl {

// Opens the machine's sound output; answers none (after one log line) when there is none, and the game then
// runs silently on the null device.
std::unique_ptr<AudioDevice> OpenMixerAudio();

} // namespace engine::sdl
