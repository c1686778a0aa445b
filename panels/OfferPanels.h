#pragma once
// The offer screens and the red-bag rain: registers their panel types, the rain's falling layers, the ad
// scheduler's component and table checks, and connects the scheduler to the screens.

void RegisterOfferPanels();
// Points the scheduler's screen hooks at the offer screens (RegisterOfferPanels does it once).
void ConnectAdScheduler();
