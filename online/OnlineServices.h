#pragma once
// Wires the login and anti-addiction check into the game: the login service a run hands to its game, and the
// driver's "login" and "anti-addiction" commands, which the app registers once, before the scene is created.
#include "core/GameServices.h"

#include <memory>

std::unique_ptr<LoginService> MakeLoginService();
void RegisterOnlineServices();
