/*
 * Gives the wish panel types and the listed methods names as strings, so that prefabs can refer to
 * them by text; a method's name is its type, a dot and the method.
 */
#include "panels/WishPanels.h"

#include "panels/CopyJoyPanel.h"
#include "panels/WishListPanel.h"
#include "panels/WishPanel.h"
#include "ui/UIComponents.h"

using engine::ComponentRegistry;

// The strings are independent of the C++ identifiers: after renaming a method here the code still
// compiles, but a prefab finds it only under the string given.
void RegisterWishPanels() {
  RegisterPanelType<WishPanel>("WishPanel");
  ComponentRegistry::RegisterMethod<WishPanel>("WishPanel.OnRefresh", &WishPanel::OnRefresh);
  ComponentRegistry::RegisterMethod<WishPanel>("WishPanel.OnCost", &WishPanel::OnCost);

  RegisterPanelType<WishListPanel>("WishListPanel");
  ComponentRegistry::RegisterMethod<WishListPanel>("WishListPanel.OnLeftPage", &WishListPanel::OnLeftPage);
  ComponentRegistry::RegisterMethod<WishListPanel>("WishListPanel.OnRightPage", &WishListPanel::OnRightPage);
  ComponentRegistry::RegisterMethod<WishListPanel>("WishListPanel.OnRefresh", &WishListPanel::OnRefresh);
  ComponentRegistry::RegisterMethod<WishListPanel>("WishListPanel.OnShare", &WishListPanel::OnShare);

  RegisterPanelType<CopyJoyPanel>("CopyJoyPanel");
  ComponentRegistry::RegisterMethod<CopyJoyPanel>("CopyJoyPanel.OnShare", &CopyJoyPanel::OnShare);
}
