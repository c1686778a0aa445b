#pragma once
// The game's rules of the rewarded offers: what a pray tap is worth while a watched blessing offer runs.
// The ad layer's scheduler decides when an offer comes and ends; the tap reads its worth here.
class OfferRules {
public:
  int blessAdRatio = 1; // multiplier of every pray tap: 1, or the offer's multiplier while its effect runs

  // The points of one pray tap at the player's tap reward.
  int TapPoints(int clickReward) const { return clickReward * blessAdRatio; }
  void StartBlessing(int multiplier) { blessAdRatio = multiplier < 1 ? 1 : multiplier; }
  void EndBlessing() { blessAdRatio = 1; }
};
