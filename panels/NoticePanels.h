#pragma once
// Registers the notice screens (settings, reset, ready notice, tip), the privacy notice, their bindable
// methods and the tip hook of the game manager. Call once before the scene loads.
void RegisterNoticePanels();
