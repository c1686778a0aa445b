#pragma once
// Wires the login and anti-addiction check into the game: GameManager's login hook and the driver's "login"
// and "anti-addiction" commands. The app calls it once, before the scene is created.
void RegisterOnlineServices();
