/*
 * Turns the player's record into JSON text and back, and reads the rows of a ranking answer.
 * Writing and reading a record both walk one member table, which ties the shared record format to
 * the struct's fields, so the two directions agree on names. A record is taken whole or not at
 * all, while a ranking answer is judged row by row.
 */
#include "core/GameUserData.h"

#include "engine/Log.h"
#include "protocol/Record.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>

const std::array<GameUserData::Member, 19>& GameUserData::Members() {
  using G = GameUserData;
  // The fields in the order of the record's members; the names and keys come from the one record format.
  static constexpr std::array<std::string G::*, 19> fields{
      &G::BlessingCnt,  &G::Level,           &G::BlessingContents, &G::WishIconInd,      &G::RandomTitles,
      &G::UnlcokCats,   &G::UsingCatId,      &G::TrusureBagExp,    &G::TrusureBagLevel,  &G::HadTitle,
      &G::ClickReward,  &G::RedBag,          &G::RedBagWish,       &G::RedBagWishNew,    &G::ShareCDStartTime,
      &G::FirstWishDay, &G::AudioOpen,       &G::BGMOpen,          &G::UserArea};
  static const std::array<Member, 19> members = [] {
    std::array<Member, 19> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto& m = protocol::kRecordMembers[i];
      // Paired by index alone: the fields must stay in the order of kRecordMembers, or a value
      // would go out under another member's name.
      out[i] = {m.name, m.key, m.isInt, fields[i]};
    }
    return out;
  }();
  return members;
}

std::string GameUserData::ToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& m : Members()) j[m.name] = this->*m.field;
  return j.dump();
}

bool GameUserData::ParseDecimal(std::string_view text, int& out) {
  std::int32_t n = 0;
  if (!protocol::ParseDecimal(text, n)) return false;
  out = n;
  return true;
}

bool GameUserData::FromJson(const nlohmann::json& value, GameUserData& out, std::string& badMember) {
  std::string fault = protocol::CheckRecord(value);
  if (!fault.empty()) {
    badMember = std::move(fault);
    return false;
  }
  // Filled apart and moved over at the end, so that `out` never holds half a record.
  GameUserData read;
  for (const auto& m : Members()) read.*m.field = value.at(m.name).get<std::string>();
  out = std::move(read);
  return true;
}

std::string C::ToJson() const {
  nlohmann::ordered_json j{{"content", content}};
  return j.dump();
}

std::optional<std::vector<RankData>> RankRowsOf(const std::string& result) {
  std::optional<std::vector<RankData>> rows;
  // With exceptions off, broken text gives a discarded value, which is no object and so ends in
  // the same error.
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
  // From here on the answer is a list: an empty "data", or one with bad rows only, gives zero rows
  // rather than none.
  rows.emplace();
  for (const auto& e : j["data"]) {
    // The range is tested before the narrowing to int: a score of 3000000000 is skipped, not
    // wrapped.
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
