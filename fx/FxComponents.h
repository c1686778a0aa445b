#pragma once
// Registers the presentation components (and the character animation they drive) with the prefab loader.
void RegisterFxComponents();
