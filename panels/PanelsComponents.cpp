#include "panels/PanelsComponents.h"

#include "panels/GamePanel.h"
#include "panels/WishPanels.h"

void RegisterPanelComponents() {
  // One line per group of screens.
  RegisterGamePanel();
  RegisterWishPanels();
}
