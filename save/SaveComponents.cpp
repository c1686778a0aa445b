/*
 * Lets a prefab create the save center by its name.
 */
#include "save/SaveComponents.h"

#include "engine/Prefab.h"
#include "save/SaveCenter.h"

void RegisterSaveComponents() { engine::ComponentRegistry::Register<SaveCenter>("SaveCenter"); }
