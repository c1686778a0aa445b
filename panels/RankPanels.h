#pragma once
// The ranking screens: the province ranking, the area choice and the friends' ranking.
//
// Registers their panel types with the prefab loader. Call once before the scene loads.
#include "core/GameUserData.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class Game;
class UIManager;

void RegisterRankPanels();

namespace AreaRank {

// The display name of an area id: the province of that id; "未知" below 1 and for an id the table lacks
// (the loader logs it), so a stored area that names no province reads as none on the screens.
std::string ProvinceName(int areaId);

// The area the player chose ("UserArea"), 0 while none is chosen.
int StoredArea();

// Sends the stored area to the host's ranking (Game::CallSetAreaRank). The device flavour has no host
// cloud: nothing is sent; neither is anything outside a run.
void CallSetAreaRank(const Game* game, std::function<void()> done = {});

// Asks the host's ranking for the provinces and their scores and hands the rows to the callback
// (Game::CallGetAreaRank). The device flavour has no host cloud: nothing is asked and the callback
// never runs, as when the call fails.
void CallGetAreaRank(const Game* game, std::function<void(std::optional<std::vector<RankData>>)> callback);

// The host gave the nickname or the avatar: the area screen and the ranking rows show them.
void RefreshUserInfo(const UIManager& ui);

} // namespace AreaRank
