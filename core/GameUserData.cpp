/*
 * Converts the player's cloud record to and from JSON, and reads the rows of a ranking answer.
 * Members() is the one table that both ToJson and FromJson walk, so a field listed there is
 * written, required and checked alike. The two directions differ in strictness: FromJson rejects
 * the whole record at the first bad member, while RankRowsOf drops single bad rows and keeps the
 * rest.
 */
#include "core/GameUserData.h"

#include "engine/Log.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>

const std::array<GameUserData::Member, 19>& GameUserData::Members() {
  using G = GameUserData;
  // The order here is the order of the JSON members and decides which bad member is reported
  // first. The array size must match the entries: a missing one would leave a null name for the
  // loops to use.
  static const std::array<Member, 19> members{{
      {"BlessingCnt", "BlessingCnt", true, &G::BlessingCnt},
      {"Level", "Level", true, &G::Level},
      {"BlessingContents", "BlessingContents", false, &G::BlessingContents},
      {"WishIconInd", "WishIconInd", true, &G::WishIconInd},
      {"RandomTitles", "RandomTitles", false, &G::RandomTitles},
      {"UnlcokCats", "UnlcokCats", false, &G::UnlcokCats},
      {"UsingCatId", "UsingCatId", true, &G::UsingCatId},
      {"TrusureBagExp", "TrusureBagExp", true, &G::TrusureBagExp},
      {"TrusureBagLevel", "TrusureBagLevel ", true, &G::TrusureBagLevel},
      {"HadTitle", "HadTitle", false, &G::HadTitle},
      {"ClickReward", "ClickReward", true, &G::ClickReward},
      {"RedBag", "RedBag", true, &G::RedBag},
      {"RedBagWish", "Wish", true, &G::RedBagWish},
      {"RedBagWishNew", "WishNew", true, &G::RedBagWishNew},
      {"ShareCDStartTime", "ShareCDStartTime", true, &G::ShareCDStartTime},
      {"FirstWishDay", "FirstWishDay", true, &G::FirstWishDay},
      {"AudioOpen", "AudioOpen", true, &G::AudioOpen},
      {"BGMOpen", "BGMOpen", true, &G::BGMOpen},
      {"UserArea", "UserArea", true, &G::UserArea},
  }};
  return members;
}

std::string GameUserData::ToJson() const {
  // ordered_json keeps insertion order; the plain json type would sort the members by name.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& m : Members()) j[m.name] = this->*m.field;
  return j.dump();
}

bool GameUserData::ParseDecimal(std::string_view text, int& out) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  if (*first == '+') return false;
  auto [ptr, ec] = std::from_chars(first, last, out);
  // Both tests are needed: "12a" converts to 12 but stops before the end, and 2147483648 fails as
  // out of range. In the first case out has already been written, so use it only when the answer
  // is true.
  return ec == std::errc() && ptr == last;
}

bool GameUserData::FromJson(const nlohmann::json& value, GameUserData& out, std::string& badMember) {
  if (!value.is_object()) {
    badMember = "(record is not a JSON object)";
    return false;
  }
  // Members are collected in a local and moved to out at the end, so a failure halfway leaves out
  // unchanged.
  GameUserData read;
  for (const auto& m : Members()) {
    auto it = value.find(m.name);
    if (it == value.end() || !it->is_string()) {
      badMember = m.name;
      return false;
    }
    std::string text = it->get<std::string>();
    int n = 0;
    const bool areaEmpty = std::string_view(m.name) == "UserArea" && text.empty();
    // The number is parsed only as a check; the field keeps the original text, so "007" stays
    // "007".
    if (m.isInt && !areaEmpty && !ParseDecimal(text, n)) {
      badMember = m.name;
      return false;
    }
    read.*m.field = std::move(text);
  }
  out = std::move(read);
  return true;
}

std::string C::ToJson() const {
  nlohmann::ordered_json j{{"content", content}};
  return j.dump();
}

std::optional<std::vector<RankData>> RankRowsOf(const std::string& result) {
  std::optional<std::vector<RankData>> rows;
  // With exceptions turned off, invalid JSON gives a discarded value, which fails the object test
  // below.
  auto j = nlohmann::json::parse(result, nullptr, false);
  if (!j.is_object()) {
    engine::Debug::LogError("getRank: 回答不是 JSON 对象");
    return rows;
  }
  if (!j.contains("data")) return rows;
  if (!j["data"].is_array()) {
    engine::Debug::LogError("getRank: data 不是数组");
    return rows;
  }
  rows.emplace();
  for (const auto& e : j["data"]) {
    // Each contains test must precede its lookup, because indexing a const object with an absent
    // key is undefined. A score of 2.5, "7" or 3000000000 drops the row.
    if (!e.is_object() || !e.contains("area") || !e["area"].is_string() || !e.contains("score") ||
        !e["score"].is_number_integer() || e["score"].get<long long>() < INT32_MIN ||
        e["score"].get<long long>() > INT32_MAX) {
      engine::Debug::LogError("getRank: 跳过一行无效的排行数据");
      continue;
    }
    rows->push_back({e["area"].get<std::string>(), static_cast<int>(e["score"].get<long long>())});
  }
  return rows;
}
