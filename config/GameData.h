#pragma once
// The designer's data asset: the blessing cats with their pictures and character, and records carried
// for the designer. Stored as JSON ("Data/GameData"); pictures and the character are resource paths.
#include "engine/Resources.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One blessing cat. A plain value, copied on read; an unknown id yields the empty record (id 0).
struct CatInfo {
  int id = 0;
  std::shared_ptr<engine::Sprite> sketch; // cat selection picture
  std::shared_ptr<engine::Sprite> left;   // left couplet of the main screen
  std::shared_ptr<engine::Sprite> right;  // right couplet
  std::shared_ptr<engine::Sprite> bg;     // main screen background
  std::shared_ptr<engine::Sprite> title;  // main screen title picture
  std::shared_ptr<engine::Prefab> character;

  CatInfo() = default;
  CatInfo(int id_, std::shared_ptr<engine::Sprite> sketch_, std::shared_ptr<engine::Sprite> left_,
          std::shared_ptr<engine::Sprite> right_, std::shared_ptr<engine::Sprite> bg_,
          std::shared_ptr<engine::Sprite> title_, std::shared_ptr<engine::Prefab> character_)
      : id(id_), sketch(std::move(sketch_)), left(std::move(left_)), right(std::move(right_)), bg(std::move(bg_)),
        title(std::move(title_)), character(std::move(character_)) {}
};

struct LevelData {
  int id = 0;
  std::string name;
  int needExp = 0;
  int award = 0;
  LevelData() = default;
  LevelData(int id_, std::string name_, int needExp_, int award_)
      : id(id_), name(std::move(name_)), needExp(needExp_), award(award_) {}
};

struct AdRewardType {
  int id = 0;
  int adBlessingUp = 0;
  int adAutoBlessSeconds = 0;
  int adLimitBlessingUp = 0;
  std::vector<int> adGetBlessingRange;
  AdRewardType() = default;
  AdRewardType(int id_, int adBlessingUp_, int adAutoBlessSeconds_, int adLimitBlessingUp_,
               std::vector<int> adGetBlessingRange_)
      : id(id_), adBlessingUp(adBlessingUp_), adAutoBlessSeconds(adAutoBlessSeconds_),
        adLimitBlessingUp(adLimitBlessingUp_), adGetBlessingRange(std::move(adGetBlessingRange_)) {}
};

struct BlessingData {
  std::shared_ptr<engine::Sprite> sprite;
  int count = 0;
  BlessingData() = default;
  BlessingData(std::shared_ptr<engine::Sprite> sprite_, int count_) : sprite(std::move(sprite_)), count(count_) {}
};

class GameData {
public:
  static constexpr std::string_view DefaultPath = "Data/GameData";

  GameData() = default;
  GameData(std::vector<CatInfo> cats, std::vector<LevelData> levels, std::vector<AdRewardType> adRewards,
           std::vector<BlessingData> blessings, int wishCost)
      : _CatInfoes(std::move(cats)), _levelDatas(std::move(levels)), _adRewardTypes(std::move(adRewards)),
        _blessingDatas(std::move(blessings)), _wishCost(wishCost) {}

  // Reads the asset from the resource store; none (with an error line naming the path) when it is
  // missing or not a valid asset. Pictures and characters load through engine::Resources.
  static std::shared_ptr<GameData> Load(std::string_view path = DefaultPath);
  // Parses an asset text; name is used in messages. None on a malformed text.
  static std::shared_ptr<GameData> Parse(std::string_view text, std::string_view name);

  const std::vector<CatInfo>& CatInfoes() const { return _CatInfoes; }
  const std::vector<LevelData>& LevelDatas() const { return _levelDatas; }
  const std::vector<AdRewardType>& AdRewardTypes() const { return _adRewardTypes; }
  const std::vector<BlessingData>& BlessingDatas() const { return _blessingDatas; }
  int WishCost() const { return _wishCost; }

  // The first cat with this id, or the empty record.
  CatInfo GetCatInfo(int id) const;

private:
  std::vector<CatInfo> _CatInfoes; // NOLINT(bugprone-reserved-identifier): the asset names the field so
  std::vector<LevelData> _levelDatas;
  std::vector<AdRewardType> _adRewardTypes;
  std::vector<BlessingData> _blessingDatas;
  int _wishCost = 0;
};
