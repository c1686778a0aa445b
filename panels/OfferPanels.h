#pragma once
// The offer screens and the red-bag rain: registers their panel types, the rain's falling layers, the ad
// scheduler's component and table checks; and the offer screens a run hands its ad layer.
#include "ads/AdEffect.h"

#include <functional>
#include <string>

class UIManager;

void RegisterOfferPanels();

// The scheduler sits below the screens; it reaches them through these. An offer opens over the main screen
// only, never over another screen or a running automatic blessing, and once the player pauses praying, so no
// tap meant for the pray button is caught by the opening offer. Until then it waits on the run's screens (its
// poll goes with the run, as the engine's timers do); one that finds no free moment in time is let go, as if
// it had not come up.
class OfferScreens final : public AdEffect::Screens {
public:
  void OpenBlessAd(UIManager& ui, const std::string& txt, const std::string& count, AdEffect::OfferActions a) override;
  void OpenCatAd(UIManager& ui, const std::string& txt, AdEffect::OfferActions a) override;
  void OpenRedBagRain(UIManager& ui) override;
  void RefreshMainScreen(UIManager& ui) override;

private:
  void WhenFree(UIManager& ui, std::function<void()> open);
  void Poll();
  UIManager* ui_ = nullptr;
  std::function<void()> waiting_;
  double since_ = 0;
};
