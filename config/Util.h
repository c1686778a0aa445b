#pragma once
// Text codecs shared by the stored player state and the designer's tables, and small text and number
// helpers. The stored texts are a wire format (the cloud save copies them verbatim), so the encodings
// here are exact: list text = items joined by '|'; pair text = "key,value" entries joined by '|';
// nothing is escaped and nothing is trimmed.
#include "config/OrderedDict.h"
#include "engine/Math.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr bool operator==(const Vector3&) const = default;
};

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
  // Separators by index: 0 ',' inside an entry, 1 '|' between entries; 3 and 4 are stripped by the
  // vector and colour decoders, 5 splits component type names.
  static constexpr std::array<char, 7> splitStrs{',', '|', '&', '(', ')', '.', '/'};

  // ---- integers and splitting ----
  // A decimal integer in the 32-bit range, optional sign, optional white space around it.
  static bool TryParseInt(std::string_view piece, int& out);
  static bool TryParseFloat(std::string_view piece, float& out);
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
  static std::string StringBuilder(const std::vector<std::string>& values);
  static std::string FloatToText(float v); // shortest form that reads back: 1.5, 3, -0.25

  // ---- codecs of the stored state and the tables ----
  // Text split at ','; pieces that parse as integers are kept, the others dropped.
  static std::vector<int> ParseStringToIntList(std::string_view text);
  // Entries split at '|', pieces at ','; a piece that does not parse is 0. "" gives one entry {0}.
  static std::vector<std::vector<int>> ParseStringToIntArray(std::string_view text);
  // One entry "a,b,weight,..." of the array chosen by its third number; none when nothing is chosen.
  // An entry with fewer than three numbers is an error (logged, answers none).
  static std::optional<std::vector<int>> ReturnStringToIntList(std::string_view text);

  // Pair text decoders. Missing or exactly empty reads as an empty dictionary. Further pieces of an entry
  // are ignored; in the integer form a key or value that does not parse reads as 0. Malformed (an entry
  // without ',', a key twice, only white space) is logged as one error line naming the text and answers
  // the empty dictionary.
  static IntIntDic ParseStringToIntIntDictionary(std::string_view text);
  static StringStringDic ParseStringToStringStringDictionary(std::string_view text);
  // The same without logging, for callers that report the storage key themselves.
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

  // ---- further decoders ----
  static OrderedDict<int, std::string> ParseStringToIntStringDictionary(std::string_view text);
  static std::vector<std::vector<float>> ParseStringToFloatArray(std::optional<std::string_view> text);
  static std::vector<float> Parse1stFloatArray(std::string_view text);
  static std::vector<int> Parse1stIntArray(std::string_view text);
  static std::vector<float> ParseFloatArray(std::string_view text);
  static std::vector<int> ParseIntArray(std::string_view text);
  static std::vector<std::vector<int>> ParseStringToIntLists(std::string_view text, char entrySep);
  static std::vector<std::vector<std::string>> ParseStringToStringArray(std::string_view text);
  static std::vector<std::string> ParseStringToStringList(std::string_view text);
  static std::vector<std::string> ParseStringToStringLists(std::string_view text, char sep = '|');
  // Every piece must be an integer: a piece that is not one is logged and the answer is none.
  static std::optional<std::vector<int>> ParseStringToIntList(std::string_view text, char sep);
  // Like ReturnStringToIntList, answering the first entry when nothing is chosen.
  static std::vector<int> ParseListsToIntList(std::string_view text);
  static Vector3 ParseStringToVector3(std::string_view text);
  static std::vector<Vector3> ParseStringToVector3List(std::string_view text);
  static OrderedDict<int, Vector3> ParseStringToVector3Dict(std::string_view text);
  static engine::Vector2 ParseStringToVector2(std::string_view text);
  static engine::Color ParseStringToColor(std::string_view text);

  // ---- numbers ----
  // A random integer 0..99 divided by 100.
  static float Range();
  // "mm:ss", each at least two digits: 125 -> "02:05".
  static std::string GetTimeString(int seconds);
  // The first run matching \d+\.?\d* as a number; 0 when there is none.
  static int GetIntFromString(std::string_view text);
  static float GetFloatFromString(std::string_view text);
  // Every run matching \d+\.?\d* replaced by the text of (that number + addVal). A run or a sum beyond the
  // range of its kind (a 64-bit integer for whole runs of the int form, else a float) is logged and the text
  // is answered unchanged.
  static std::string AddValueToString(std::string_view text, int addVal);
  static std::string AddValueToString(std::string_view text, float addVal);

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
    requires std::is_floating_point_v<T>
  static void AppendText(std::string& out, T v) {
    out.append(FloatToText(static_cast<float>(v)));
  }
  template <class T>
  static void AppendText(std::string& out, const std::optional<T>& v) {
    if (v) AppendText(out, *v);
  }
};
