#pragma once
// Wires the rewarded-video providers into the game: the ad service a run hands to its game (the providers'
// start-up, the scheduler the scene names) and the driver's "ad MODE" command, which the app registers once,
// before the scene is created.
#include "core/GameServices.h"

#include <memory>

std::unique_ptr<AdService> MakeAdService();
void RegisterAdServices();
