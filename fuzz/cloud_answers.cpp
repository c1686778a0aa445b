// What the cloud answers the host flavour: a player's record, the province ranking and a sign-in claim. Any
// answer is checked whole; a record that passes comes back the same after a round trip through its JSON
// text, a claim that passes names a day of the week.
#include "core/GameUserData.h"
#include "core/SignIn.h"
#include "engine/Log.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (engine::Debug::SetLevel(engine::LogLevel::Off), true);
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);

  auto j = nlohmann::json::parse(text, nullptr, false);
  GameUserData record;
  std::string bad;
  const auto& value = j.is_object() && j.contains("data") ? j["data"] : j;
  if (GameUserData::FromJson(value, record, bad)) {
    GameUserData again;
    if (!GameUserData::FromJson(nlohmann::json::parse(record.ToJson()), again, bad) || !(again == record)) std::abort();
  }
  (void)RankRowsOf(text);
  bool claimed = false;
  signin::State week;
  if (signin::ParseClaimAnswer(text, claimed, week) &&
      (week.streak < 1 || week.streak > signin::kWeekDays || week.lastDay < 0))
    std::abort();
  return 0;
}
