/*
 * Fills the component registry with types and callable methods under text names, partly through
 * two helper registrations.
 */
#include "fx/FxComponents.h"

#include "engine/Prefab.h"
#include "engine/SkeletonAnimation.h"
#include "fx/BGMContinue.h"
#include "fx/CheckFrame.h"
#include "fx/Floating.h"
#include "fx/RoleSpineMgr.h"
#include "fx/Tweens.h"

void RegisterFxComponents() {
  using engine::ComponentRegistry;
  engine::RegisterSkeletonComponents();
  // Floating, BGMContinue and CheckFrame answer the same text from TypeName(); rename both
  // together.
  ComponentRegistry::Register<RoleSpineMgr>("RoleSpineMgr");
  ComponentRegistry::Register<Floating>("Floating");
  ComponentRegistry::Register<BGMContinue>("BGMContinue");
  ComponentRegistry::Register<CheckFrame>("CheckFrame");
  RegisterTweens();
  // The text is written by hand: renaming the C++ method leaves it unchanged.
  ComponentRegistry::RegisterMethod("RoleSpineMgr.StartSpine", &RoleSpineMgr::StartSpine);
  ComponentRegistry::RegisterMethod("RoleSpineMgr.PlaySound", &RoleSpineMgr::PlaySound);
  ComponentRegistry::RegisterMethod("BGMContinue.OnShowBgm", &BGMContinue::OnShowBgm);
}
