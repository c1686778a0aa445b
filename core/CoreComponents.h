#pragma once
// Registers the core's scene components (GameManager) and their designer-bindable methods with the prefab
// loader. Call once before the scene loads.
void RegisterCoreComponents();
