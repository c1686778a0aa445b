#pragma once
// Text codecs shared by the stored player state and the designer's tables, and small text helpers. The stored texts are a wire format (the cloud save copies them verbatim), so the encodings
// here are exact: list text = items joined by '|'; pair text = "key,value" entries joined by '|';
// nothing is escaped and nothing is trimmed.
#include "config/OrderedDict.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Outcome of decoding a text that may come from outside the game (a cloud restore writes stored texts
// verbatim). Absent: the text holds no value at all; Malformed: the text is broken, error says how, and
// value is left empty (never a partial value).
enum class DecodeStatus { Ok, Absent, Malformed };

template <class T>
struct Decoded {
  DecodeStatus status = DecodeStatus::Ok;
  T value{};
  std::string error;
  bool Ok() const { return status == DecodeStatus::Ok; }
  bool Malformed() const { return status == DecodeStatus::Malformed; }
};

using IntIntDic = OrderedDict<int, int>;
using StringStringDic = OrderedDict<std::string, std::string>;

class Util {
public:
  // Separators by index: 0 ',' inside an entry, 1 '|' between entries.
  static constexpr std::array<char, 2> splitStrs{',', '|'};

  // ---- integers and splitting ----
  // A decimal integer in the 32-bit range, optional sign, optional white space around it.
  static bool TryParseInt(std::string_view piece, int& out);
  // Plain split: every separator splits, empty pieces stay.
  static std::vector<std::string_view> Split(std::string_view text, char sep);
  static bool IsBlank(std::string_view text);

  // ---- concatenation ----
  // The concatenation of the values' text forms; a none value (nullptr, empty optional) adds nothing.
  template <class... A>
  static std::string StringBuilder(const A&... values) {
    std::string out;
    (AppendText(out, values), ...);
    return out;
  }

  // ---- codecs of the stored state and the tables ----
  // Text split at ','; pieces that parse as integers are kept, the others dropped.
  static std::vector<int> ParseStringToIntList(std::string_view text);
  // Entries split at '|', pieces at ','; a piece that does not parse is 0. "" gives one entry {0}.
  static std::vector<std::vector<int>> ParseStringToIntArray(std::string_view text);
  // One entry "a,b,weight,..." of the array chosen by its third number; none when nothing is chosen.
  // An entry with fewer than three numbers is an error (logged, answers none).
  static std::optional<std::vector<int>> ReturnStringToIntList(std::string_view text);

  // Pair text decoders, for callers that report the storage key themselves. Missing or exactly empty reads
  // as an empty dictionary. Further pieces of an entry are ignored; in the integer form a key or value that
  // does not parse reads as 0. Malformed: an entry without ',', a key twice, only white space.
  static Decoded<IntIntDic> TryParseIntIntDictionary(std::optional<std::string_view> text);
  static Decoded<StringStringDic> TryParseStringStringDictionary(std::optional<std::string_view> text);

  // List text decoders. Missing, empty or only white space is Absent (no list). Every '|' splits, empty
  // items included. In the integer form a piece that does not parse makes the text Malformed.
  static std::optional<std::vector<std::string>> ParseStringListText(std::optional<std::string_view> text);
  static Decoded<std::vector<int>> TryParseIntListText(std::optional<std::string_view> text);

  // Encoders: items joined by '|'; entries "key,value" joined by '|'; empty gives "".
  static std::string ListToText(const std::vector<std::string>& items);
  static std::string ListToText(const std::vector<int>& items);
  static std::string DicToText(const StringStringDic& dic);
  static std::string DicToText(const IntIntDic& dic);

private:
  static void AppendText(std::string& out, std::string_view v) { out.append(v); }
  static void AppendText(std::string& out, const std::string& v) { out.append(v); }
  static void AppendText(std::string& out, const char* v) {
    if (v) out.append(v);
  }
  static void AppendText(std::string& out, char v) { out.push_back(v); }
  static void AppendText(std::string& out, bool v) { out.append(v ? "True" : "False"); }
  static void AppendText(std::string&, std::nullptr_t) {}
  template <class T>
    requires std::is_integral_v<T>
  static void AppendText(std::string& out, T v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }
  template <class T>
  static void AppendText(std::string& out, const std::optional<T>& v) {
    if (v) AppendText(out, *v);
  }
};
