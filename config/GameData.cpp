/*
 * Builds the GameData asset from JSON text, resolving picture and character paths to loaded
 * resources along the way. Load fetches the text and hands it to Parse, which fills local vectors
 * first and constructs the asset only at the end, so a failure never leaves a half-filled object.
 * Errors inside Parse travel as exceptions to a single handler that logs them and answers null.
 */
#include "config/GameData.h"

#include "engine/Log.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

std::shared_ptr<engine::Sprite> SpriteAt(const json& j, const char* name) {
  // An absent key counts as an empty path and gives a null sprite, while a value that is not a
  // string throws and ends the parse.
  auto path = j.value(name, std::string());
  return path.empty() ? nullptr : engine::Resources::LoadSprite(path);
}

std::shared_ptr<engine::Prefab> PrefabAt(const json& j, const char* name) {
  auto path = j.value(name, std::string());
  return path.empty() ? nullptr : engine::Resources::LoadPrefab(path);
}

const json& ArrayAt(const json& doc, const char* name) {
  // The static empty array gives the returned reference something that outlives the call when the
  // key is missing; a missing list is thus the same as an empty one.
  static const json empty = json::array();
  auto it = doc.find(name);
  if (it == doc.end()) return empty;
  if (!it->is_array()) throw std::runtime_error(std::string(name) + " 应为数组");
  return *it;
}

} // namespace

std::shared_ptr<GameData> GameData::Parse(std::string_view text, std::string_view name) {
  try {
    json doc = json::parse(text);
    if (!doc.is_object()) throw std::runtime_error("应为对象");
    std::vector<CatInfo> cats;
    for (const auto& c : ArrayAt(doc, "CatInfoes")) {
      // The id is the one required field of a cat: at() throws when it is absent, whereas the
      // other fields fall back to null.
      cats.emplace_back(c.at("id").get<int>(), SpriteAt(c, "sketch"), SpriteAt(c, "left"), SpriteAt(c, "right"),
                        SpriteAt(c, "bg"), SpriteAt(c, "title"), PrefabAt(c, "character"));
    }
    std::vector<LevelData> levels;
    for (const auto& l : ArrayAt(doc, "LevelDatas"))
      levels.emplace_back(l.value("id", 0), l.value("name", std::string()), l.value("needExp", 0), l.value("award", 0));
    std::vector<AdRewardType> adRewards;
    for (const auto& a : ArrayAt(doc, "AdRewardTypes"))
      adRewards.emplace_back(a.value("id", 0), a.value("adBlessingUp", 0), a.value("adAutoBlessSeconds", 0),
                             a.value("adLimitBlessingUp", 0), a.value("adGetBlessingRange", std::vector<int>{}));
    std::vector<BlessingData> blessings;
    for (const auto& b : ArrayAt(doc, "BlessingDatas")) blessings.emplace_back(SpriteAt(b, "sprite"), b.value("count", 0));
    return std::make_shared<GameData>(std::move(cats), std::move(levels), std::move(adRewards), std::move(blessings),
                                      doc.value("WishCost", 0));
  } catch (const std::exception& e) {
    // Syntax errors, wrong types and the exceptions thrown above all arrive here, so one bad field
    // rejects the whole asset.
    engine::Debug::LogError("GameData:{0} 格式错误：{1}", name, e.what());
    return nullptr;
  }
}

std::shared_ptr<GameData> GameData::Load(std::string_view path) {
  auto text = engine::Resources::LoadText(path);
  if (!text) {
    engine::Debug::LogError("GameData:{0} 不存在。", path);
    return nullptr;
  }
  return Parse(*text, path);
}

CatInfo GameData::GetCatInfo(int id) const {
  for (const auto& cat : _CatInfoes)
    if (cat.id == id) return cat;
  // Ids are not checked for uniqueness, so the scan order decides which of two equal ids is
  // answered.
  return CatInfo{};
}
