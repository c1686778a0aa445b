#pragma once
// Registers every screen panel of the game with the prefab loader. Call once before the scene loads.
void RegisterPanelComponents();
