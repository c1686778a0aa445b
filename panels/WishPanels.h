#pragma once
// The wish screens: making a wish, the wish list with its picture card, and shared joy.
//
// Registers their panel types and designer-bindable methods with the prefab loader. Call once before the
// scene loads.
void RegisterWishPanels();
