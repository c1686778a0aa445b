#pragma once
// Registers the UI framework's component types (and the designer-bindable panel methods) with the prefab
// loader.
#include "engine/Prefab.h"
#include "ui/BasePanel.h"

#include <string>

void RegisterUIComponents();

// A screen panel type: the component, and its OnEnter/OnExit as "<Name>.OnEnter"/"<Name>.OnExit" so that
// close buttons bound in templates reach the panel's own (virtual) OnExit.
template <class T>
void RegisterPanelType(const std::string& name) {
  engine::ComponentRegistry::Register<T>(name);
  engine::ComponentRegistry::RegisterMethod<T>(name + ".OnEnter", &T::OnEnter);
  engine::ComponentRegistry::RegisterMethod<T>(name + ".OnExit", &T::OnExit);
}
