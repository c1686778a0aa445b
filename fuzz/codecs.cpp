// The list and pair texts of the player's stored values and the tables' number lists. Every decoder takes
// any text; a text the game wrote itself comes back as it was written.
#include "config/Util.h"
#include "engine/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (engine::Debug::SetLevel(engine::LogLevel::Off), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto list = Util::ParseStringListText(text);
  if (list && Util::ParseStringListText(Util::ListToText(*list)) != list) std::abort();
  auto ints = Util::TryParseIntListText(text);
  if (ints.Ok() && Util::TryParseIntListText(Util::ListToText(ints.value)).value != ints.value) std::abort();
  auto dic = Util::TryParseStringStringDictionary(text);
  if (dic.Ok()) {
    auto again = Util::TryParseStringStringDictionary(Util::DicToText(dic.value));
    if (!again.Ok() || Util::DicToText(again.value) != Util::DicToText(dic.value)) std::abort();
  }
  auto intDic = Util::TryParseIntIntDictionary(text);
  if (intDic.Ok()) {
    auto again = Util::TryParseIntIntDictionary(Util::DicToText(intDic.value));
    if (!again.Ok() || Util::DicToText(again.value) != Util::DicToText(intDic.value)) std::abort();
  }

  (void)Util::ParseStringToIntList(text);
  (void)Util::ParseStringToIntArray(text);
  (void)Util::ReturnStringToIntList(text);
  return 0;
}
