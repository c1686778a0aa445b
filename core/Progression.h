#pragma once
// The player's progression: points, levels, red bags waiting, the titles a red bag gives, the row of random
// titles the player lights, and the wish a lit row pays. The counters mirror the store (core/PlayerStore.h);
// every change is written at once, several keys in one store transaction.
#include "config/Config.h"
#include "config/OrderedDict.h"
#include "core/GameServices.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Progression {
public:
  using StringDic = OrderedDict<std::string, std::string>;
  using LevelRow = std::shared_ptr<const LevelConfig>;

  // The screens and the host bridge it tells of a drawn row, an award and an earned wish.
  explicit Progression(const GameServices& services) : services_(services) {}

  int CurClickCnt = 0;
  int CurLevel = 1;
  int CurClickReward = 1;
  int CurNeedExp = 0;
  int getTitleId = 0;
  StringDic randomTitles; // title name -> "0" not lit, "1" lit, in draw order
  int CurRedBagCnt = 0;
  std::vector<LevelRow> levelConfigs;

  // Reads the level table and the stored counters, storing a first run's defaults.
  void Load();
  // The stored row of titles; a fresh one drawn when there is none (or it is broken).
  void LoadTitleRow();
  // The counters read back from the store (after a write did not reach it).
  void ReadBack();

  void InitData();
  // The row of levelConfigs whose range holds the level; the last row when none does; none when empty.
  LevelRow GetTheLevelConfig(int level) const;
  bool AddBlessingCnt(int addVal);
  // Every point AddBlessingCnt added in this run, so a screen can tell what a lump paid whatever levels it
  // crossed (a lump pays at the need of the level it started from).
  long long PointsAdded() const { return pointsAdded_; }
  void ChangeRedBagWish(int changeVal);
  // The wish of a fully lit row, paid once per row: the wish and the record of its payment are one store
  // transaction. Answers true when it paid now, false when this row had paid already or the store could not
  // take the payment.
  bool PayLitRowWish();
  void OnReset();

  // ---- title awards ----
  void GetTitle();
  int GetNeedFixCnt(int id) const;
  int GetRandomTitleLighted() const;
  void SetRandomTitle();
  // The row must fit the main screen's title slots: a longer row is replaced by a fresh one (one error line
  // with the stored text). Answers whether the row was kept.
  bool FitRandomTitles(std::size_t slots);

private:
  // Reads the stored row; a broken one (not a pair text, or naming no title) is logged and answers empty.
  void LoadRandomTitles();
  void DrawRandomTitles();

  const GameServices& services_;
  long long pointsAdded_ = 0;
};
