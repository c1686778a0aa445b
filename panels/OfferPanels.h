#pragma once
// The offer screens and the red-bag rain: registers their panel types, the rain's falling layers, the ad
// scheduler's component and table checks, and connects the scheduler to the screens.
#include <functional>
#include <string>
#include <string_view>

namespace engine {
class Button;
}

void RegisterOfferPanels();
// Points the scheduler's screen hooks at the offer screens (RegisterOfferPanels does it once).
void ConnectAdScheduler();

namespace offer_detail {
// Replaces what an earlier opening added to the button (keyed by owner and name) with fn.
void Rewire(engine::Button* button, const void* owner, std::string_view panel, std::string_view field,
            std::function<void()> fn);
} // namespace offer_detail
