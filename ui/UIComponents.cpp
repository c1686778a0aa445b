/*
 * Registers BasePanel and Inputs so the prefab loader knows them by name.
 */
#include "ui/UIComponents.h"

#include "ui/Inputs.h"

void RegisterUIComponents() {
  RegisterPanelType<BasePanel>("BasePanel");
  engine::ComponentRegistry::Register<Inputs>("Inputs");
}
