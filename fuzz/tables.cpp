// Table texts of every record type: a text answers its rows or a message, never ends the run. The first
// byte picks the record type; the rest is the table text.
#include "config/ConfigLoader.h"
#include "engine/Log.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {
template <class T> void Parse(std::string_view text) {
  std::vector<config_detail::Row> rows;
  std::string error;
  if (config_detail::ParseTable<T>(text, rows, error))
    for (const auto& row : rows) (void)row->id;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (engine::Debug::SetLevel(engine::LogLevel::Off), true);
  (void)quiet;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 10) {
  case 0: Parse<AdConfig>(text); break;
  case 1: Parse<ConstConfig>(text); break;
  case 2: Parse<DropConfig>(text); break;
  case 3: Parse<DropGroupConfig>(text); break;
  case 4: Parse<LevelConfig>(text); break;
  case 5: Parse<ProvinceConfig>(text); break;
  case 6: Parse<ShareConfig>(text); break;
  case 7: Parse<ShieldingConfig>(text); break;
  case 8: Parse<TitleConfig>(text); break;
  default: Parse<TreasureBagConfig>(text); break;
  }
  return 0;
}
