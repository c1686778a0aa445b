/*
 * Runs the registration of each group of screens in turn, so that a single call makes the panels
 * known before a scene or template needs them.
 */
#include "panels/PanelsComponents.h"

#include "panels/BlessingPanels.h"
#include "panels/ChoiceNotice.h"
#include "panels/GamePanel.h"
#include "panels/NoticePanels.h"
#include "panels/OfferPanels.h"
#include "panels/RankPanels.h"
#include "panels/SignInPanel.h"
#include "panels/WishPanels.h"

void RegisterPanelComponents() {
  // One line per group of screens.
  RegisterGamePanel();
  RegisterNoticePanels();
  RegisterOfferPanels();
  RegisterWishPanels();
  RegisterBlessingPanels();
  RegisterRankPanels();
  RegisterChoiceNotice();
  RegisterSignInPanel();
}
