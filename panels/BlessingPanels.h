#pragma once
// The screens around the main screen: the blessing cat choice, the blessing bag, the title award, the
// information pages and the treasure bag.
//
// Registers their panel types and designer-bindable methods with the prefab loader, and hands the title
// award's Init to the game manager. Call once before the scene loads.
void RegisterBlessingPanels();
