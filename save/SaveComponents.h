#pragma once
// Registers the component types of the encrypted save with the prefab loader.
void RegisterSaveComponents();
