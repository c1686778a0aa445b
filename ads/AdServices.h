#pragma once
// Wires the rewarded-video providers into the game: GameManager's provider start-up hook and the driver's
// "ad MODE" command. The app calls it once, before the scene is created.
void RegisterAdServices();
