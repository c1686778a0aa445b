#include "panels/PanelsComponents.h"

#include "panels/GamePanel.h"

void RegisterPanelComponents() {
  // One line per group of screens.
  RegisterGamePanel();
}
