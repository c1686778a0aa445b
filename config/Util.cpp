/*
 * Turns stored and table texts into lists, dictionaries, vectors and colours and back again, and
 * adds small time, random and number-in-text helpers. Most decoders cut the text with Split, the
 * dictionary ones with DecodePairs, and read pieces through TryParseInt or TryParseFloat, which
 * leave their output alone on failure; the decoder then decides whether a bad piece is dropped,
 * read as 0 or makes the whole text fail. Pieces travel as views into the input, so the text must
 * outlive them. Nothing is remembered between calls, but the weighted pickers and Range draw from
 * engine::Random.
 */
#include "config/Util.h"

#include "engine/Log.h"
#include "engine/Random.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// A fixed ASCII set, so the answer does not depend on the locale and the bytes of multi-byte UTF-8
// characters never count as white space.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Narrows the view without copying: the answer points into the caller's text, and white space
// alone gives an empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Finds the next run matching \d+\.?\d* at or after from; answers its start and length.
bool NextNumberRun(std::string_view s, std::size_t from, std::size_t& start, std::size_t& len) {
  std::size_t i = from;
  while (i < s.size() && !IsDigit(s[i])) ++i;
  if (i >= s.size()) return false;
  start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  // One dot joins the run even with no digit behind it; a second dot ends it, so "12.5.3" gives
  // "12.5" and then "3". A minus sign is never part of a run: "-5" gives "5".
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  len = i - start;
  return true;
}

// A run too large for a double reads as 0 here, whereas FloatSum refuses such a run.
double RunValue(std::string_view run) {
  double v = 0;
  auto r = std::from_chars(run.data(), run.data() + run.size(), v);
  return r.ec == std::errc{} ? v : 0;
}

// Converting a double beyond the int range is undefined in C++, so both ends are cut off first:
// 3e9 gives 2147483647. NaN, the one value unequal to itself, gives 0.
int SaturatingInt(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// The weighted walk shared by the entry pickers: the third number of an entry is its weight.
// Answers the chosen index, -1 when nothing is chosen, -2 when an entry has fewer than three numbers.
int ChooseWeighted(const std::vector<std::vector<int>>& entries) {
  // Summed in 64 bits, since several int weights together can exceed an int.
  long long total = 0;
  for (const auto& e : entries) {
    // Tested before the draw, so one short entry anywhere rejects the whole text, and the walk
    // below can read index 2 of every entry.
    if (e.size() < 3) return -2;
    total += e[2];
  }
  // Random::Range takes int bounds, so the total is capped before the cast.
  if (total > std::numeric_limits<int>::max()) total = std::numeric_limits<int>::max();
  long long r = total > 0 ? engine::Random::Range(0, static_cast<int>(total)) : 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    long long w = entries[i][2];
    // With weights 2 and 3 the total is 5 and r is 0 to 4: 0 and 1 choose index 0; 2 to 4 are
    // reduced by 2 to 0 to 2, which is below 3, and choose index 1.
    if (r < w) return static_cast<int>(i);
    r -= w;
  }
  // Reached for instance when all weights are 0: r is 0, which is not below 0, so no entry is
  // taken.
  return -1;
}

// One walk for all pair dictionaries; parseKey and parseVal turn the two pieces into the stored
// types and cannot reject them. Missing or empty text stays Ok with an empty value, while a text
// of white space is Malformed, so callers can tell a broken text from an empty dictionary.
template <class Key, class Val, class ParseKey, class ParseVal>
Decoded<OrderedDict<Key, Val>> DecodePairs(std::optional<std::string_view> text, ParseKey parseKey, ParseVal parseVal) {
  Decoded<OrderedDict<Key, Val>> out;
  if (!text || text->empty()) return out;
  auto fail = [&out](const std::string& why) {
    out.status = DecodeStatus::Malformed;
    // Pairs read before the broken entry are already in the value; clearing keeps the promise that
    // a Malformed result is never partial.
    out.value.clear();
    out.error = why;
    return out;
  };
  if (Util::IsBlank(*text)) return fail("只有空白");
  // Walks the text in place: the stored title counts are decoded on every red bag.
  constexpr char bar = Util::splitStrs[1], comma = Util::splitStrs[0];
  std::string_view rest = *text;
  // One more than the number of bars is exactly the number of entries, so the container need not
  // grow during the walk.
  out.value.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), bar)) + 1);
  for (;;) {
    const std::size_t end = rest.find(bar);
    const std::string_view entry = rest.substr(0, end);
    const std::size_t at = entry.find(comma);
    // A trailing bar ends up here too: "1,2|" leaves an empty last entry, which has no comma.
    if (at == std::string_view::npos) return fail(fmt::format("条目\"{0}\"缺少','", entry));
    const std::string_view keyText = entry.substr(0, at), after = entry.substr(at + 1);
    // The value ends at the next comma, so "1,5,9" stores 1 -> 5. Duplicates are judged after
    // parsing: in the integer form "x,1|y,2" fails, because both keys read as 0.
    if (!out.value.Add(parseKey(keyText), parseVal(after.substr(0, after.find(comma)))))
      return fail(fmt::format("键\"{0}\"重复", keyText));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

// Lenient reading for tables and integer dictionaries: an empty, non-numeric or out-of-range piece
// counts as 0 and keeps its position.
int IntOrZero(std::string_view piece) {
  int v = 0;
  return Util::TryParseInt(piece, v) ? v : 0;
}

std::string Text(std::string_view piece) { return std::string(piece); }

// The value can be handed out in both cases because DecodePairs empties it on failure.
template <class Dic>
Dic LogIfMalformed(Decoded<Dic> d, std::string_view text) {
  if (d.Malformed()) engine::Debug::LogError("字典文本格式错误：\"{0}\"，{1}", text, d.error);
  return std::move(d.value);
}

// The fallback stands in only for a missing piece; a piece that is present but unreadable gives 0.
// A colour "1,0,0" thus gets alpha 1, but "1,0,0,x" gets alpha 0.
float PieceFloat(const std::vector<std::string_view>& pieces, std::size_t i, float fallback = 0) {
  float v = fallback;
  if (i < pieces.size() && !Util::TryParseFloat(pieces[i], v)) v = 0;
  return v;
}

float At(const std::vector<float>& v, std::size_t i) { return i < v.size() ? v[i] : 0.0f; }

// The answered views point into buffer, not into text, so the caller must keep buffer alive and
// unchanged while it reads them.
std::vector<std::string_view> SplitWithoutParens(std::string& buffer, std::string_view text) {
  buffer.clear();
  for (char c : text)
    if (c != Util::splitStrs[3] && c != Util::splitStrs[4]) buffer.push_back(c);
  return Util::Split(buffer, Util::splitStrs[0]);
}

} // namespace

// ---- integers and splitting ----

bool Util::TryParseInt(std::string_view piece, int& out) {
  std::string_view s = Trim(piece);
  if (s.empty()) return false;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A sign alone is not a number.
  if (s.empty()) return false;
  long long v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
    // Checked at each digit so that v cannot overflow on a long text. The bound is one above the
    // largest int because "-2147483648" is valid; the same digits without the minus are refused by
    // the range test below.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

bool Util::TryParseFloat(std::string_view piece, float& out) {
  std::string_view s = Trim(piece);
  // std::from_chars accepts a minus but no plus, so the plus is removed by hand.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  float v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole piece must be used up, so "1.5x" fails. The isfinite test refuses "inf" and "nan",
  // which from_chars itself accepts.
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Gives one piece more than there are separators, so the answer is never empty: "" gives one empty
// piece, "a||b" gives "a", "" and "b". The views are valid only as long as the text behind them.
std::vector<std::string_view> Util::Split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    auto at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

bool Util::IsBlank(std::string_view text) { return Trim(text).empty(); }

// ---- concatenation ----

std::string Util::StringBuilder(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += v;
  return out;
}

std::string Util::FloatToText(float v) {
  // to_chars writes no terminator, hence the string is built from the range up to r.ptr.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// ---- codecs ----

std::vector<int> Util::ParseStringToIntList(std::string_view text) {
  std::vector<int> out;
  for (auto piece : Split(text, splitStrs[0])) {
    int v;
    // Dropping a piece moves the later ones forward: "1,x,3" gives {1, 3}. Callers that need fixed
    // positions use ParseStringToIntArray, which puts 0 instead.
    if (TryParseInt(piece, v)) out.push_back(v);
  }
  return out;
}

std::vector<std::vector<int>> Util::ParseStringToIntArray(std::string_view text) {
  return ParseStringToIntLists(text, splitStrs[1]);
}

// An empty text is an error here as well: it parses to the one entry {0}, which is too short to
// have a weight. Weights that choose nothing answer none without a log line.
std::optional<std::vector<int>> Util::ReturnStringToIntList(std::string_view text) {
  auto entries = ParseStringToIntArray(text);
  int chosen = ChooseWeighted(entries);
  if (chosen == -2) {
    engine::Debug::LogError("权重配置错误，每项至少需要三个数字：{0}", text);
    return std::nullopt;
  }
  if (chosen < 0) return std::nullopt;
  return entries[static_cast<std::size_t>(chosen)];
}

Decoded<IntIntDic> Util::TryParseIntIntDictionary(std::optional<std::string_view> text) {
  return DecodePairs<int, int>(text, IntOrZero, IntOrZero);
}

Decoded<StringStringDic> Util::TryParseStringStringDictionary(std::optional<std::string_view> text) {
  return DecodePairs<std::string, std::string>(text, Text, Text);
}

IntIntDic Util::ParseStringToIntIntDictionary(std::string_view text) {
  return LogIfMalformed(TryParseIntIntDictionary(text), text);
}

StringStringDic Util::ParseStringToStringStringDictionary(std::string_view text) {
  return LogIfMalformed(TryParseStringStringDictionary(text), text);
}

std::optional<std::vector<std::string>> Util::ParseStringListText(std::optional<std::string_view> text) {
  // White space only decides whether there is a list at all; items of an existing list keep
  // theirs.
  if (!text || IsBlank(*text)) return std::nullopt;
  std::vector<std::string> out;
  for (auto piece : Split(*text, splitStrs[1])) out.emplace_back(piece);
  return out;
}

Decoded<std::vector<int>> Util::TryParseIntListText(std::optional<std::string_view> text) {
  Decoded<std::vector<int>> out;
  if (!text || IsBlank(*text)) {
    out.status = DecodeStatus::Absent;
    return out;
  }
  for (auto piece : Split(*text, splitStrs[1])) {
    int v;
    // Stricter than the comma list: "1||3" is Malformed, because the empty piece is not an
    // integer.
    if (!TryParseInt(piece, v)) {
      out.status = DecodeStatus::Malformed;
      out.value.clear();
      out.error = fmt::format("\"{0}\"不是整数", piece);
      return out;
    }
    out.value.push_back(v);
  }
  return out;
}

// Items must not contain '|', or they come back as several. A list holding one empty string
// encodes to "", which ParseStringListText reads as no list.
std::string Util::ListToText(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(splitStrs[1]);
    out += items[i];
  }
  return out;
}

std::string Util::ListToText(const std::vector<int>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(splitStrs[1]);
    out += std::to_string(items[i]);
  }
  return out;
}

// Writes pairs in the dictionary's iteration order. A key or value containing ',' or '|' would not
// read back as the same pair.
std::string Util::DicToText(const StringStringDic& dic) {
  std::string out;
  bool first = true;
  for (const auto& [k, v] : dic) {
    if (!first) out.push_back(splitStrs[1]);
    first = false;
    out += k;
    out.push_back(splitStrs[0]);
    out += v;
  }
  return out;
}

std::string Util::DicToText(const IntIntDic& dic) {
  std::string out;
  bool first = true;
  for (const auto& [k, v] : dic) {
    if (!first) out.push_back(splitStrs[1]);
    first = false;
    out += std::to_string(k);
    out.push_back(splitStrs[0]);
    out += std::to_string(v);
  }
  return out;
}

// ---- further decoders ----

OrderedDict<int, std::string> Util::ParseStringToIntStringDictionary(std::string_view text) {
  return LogIfMalformed(DecodePairs<int, std::string>(text, IntOrZero, Text), text);
}

std::vector<std::vector<float>> Util::ParseStringToFloatArray(std::optional<std::string_view> text) {
  std::vector<std::vector<float>> out;
  // Differs from the integer array: "" gives no entries here, but one entry {0} there.
  if (!text || text->empty()) return out;
  for (auto entry : Split(*text, splitStrs[1])) {
    auto& nums = out.emplace_back();
    for (auto piece : Split(entry, splitStrs[0])) {
      float v = 0;
      // Unreadable pieces hold their place as 0, so "1,x,3" gives {1, 0, 3}.
      if (!TryParseFloat(piece, v)) v = 0;
      nums.push_back(v);
    }
  }
  return out;
}

std::vector<float> Util::Parse1stFloatArray(std::string_view text) {
  std::vector<float> out;
  for (const auto& e : ParseStringToFloatArray(text)) out.push_back(At(e, 0));
  return out;
}

std::vector<int> Util::Parse1stIntArray(std::string_view text) {
  std::vector<int> out;
  for (const auto& e : ParseStringToIntArray(text)) out.push_back(e.empty() ? 0 : e[0]);
  return out;
}

std::vector<float> Util::ParseFloatArray(std::string_view text) {
  auto all = ParseStringToFloatArray(text);
  return all.empty() ? std::vector<float>{} : all.front();
}

// front() relies on Split giving at least one piece; "" therefore answers {0}.
std::vector<int> Util::ParseIntArray(std::string_view text) { return ParseStringToIntArray(text).front(); }

std::vector<std::vector<int>> Util::ParseStringToIntLists(std::string_view text, char entrySep) {
  std::vector<std::vector<int>> out;
  for (auto entry : Split(text, entrySep)) {
    auto& nums = out.emplace_back();
    for (auto piece : Split(entry, splitStrs[0])) nums.push_back(IntOrZero(piece));
  }
  return out;
}

std::vector<std::vector<std::string>> Util::ParseStringToStringArray(std::string_view text) {
  std::vector<std::vector<std::string>> out;
  for (auto entry : Split(text, splitStrs[1])) {
    auto& pieces = out.emplace_back();
    for (auto piece : Split(entry, splitStrs[0])) pieces.emplace_back(piece);
  }
  return out;
}

std::vector<std::string> Util::ParseStringToStringList(std::string_view text) {
  return ParseStringToStringLists(text, splitStrs[0]);
}

std::vector<std::string> Util::ParseStringToStringLists(std::string_view text, char sep) {
  std::vector<std::string> out;
  for (auto piece : Split(text, sep)) out.emplace_back(piece);
  return out;
}

// The strict counterpart of the one-argument overload: one bad piece rejects the list instead of
// being dropped.
std::optional<std::vector<int>> Util::ParseStringToIntList(std::string_view text, char sep) {
  std::vector<int> out;
  for (auto piece : Split(text, sep)) {
    int v;
    if (!TryParseInt(piece, v)) {
      engine::Debug::LogError("整数列表格式错误：\"{0}\"，\"{1}\"不是整数", text, piece);
      return std::nullopt;
    }
    out.push_back(v);
  }
  return out;
}

std::vector<int> Util::ParseListsToIntList(std::string_view text) {
  auto entries = ParseStringToIntArray(text);
  int chosen = ChooseWeighted(entries);
  if (chosen == -2) engine::Debug::LogError("权重配置错误，每项至少需要三个数字：{0}", text);
  // Both negative answers fall back to index 0, which exists because the array has at least one
  // entry. After an error the first entry may hold fewer than three numbers.
  return entries[chosen >= 0 ? static_cast<std::size_t>(chosen) : 0];
}

// Takes the first number of each '|' entry, so "1|2|3" is (1, 2, 3) while "1,2,3" is (1, 0, 0).
// ParseStringToVector3List reads commas as components instead.
Vector3 Util::ParseStringToVector3(std::string_view text) {
  auto firsts = Parse1stFloatArray(text);
  return {At(firsts, 0), At(firsts, 1), At(firsts, 2)};
}

std::vector<Vector3> Util::ParseStringToVector3List(std::string_view text) {
  std::vector<Vector3> out;
  for (const auto& e : ParseStringToFloatArray(text)) out.push_back({At(e, 0), At(e, 1), At(e, 2)});
  return out;
}

// Each entry is "key,x,y,z"; the key passes through a float and loses its fraction, so "2.9,1,0,0"
// is stored under 2.
OrderedDict<int, Vector3> Util::ParseStringToVector3Dict(std::string_view text) {
  OrderedDict<int, Vector3> out;
  for (const auto& e : ParseStringToFloatArray(text))
    out.Set(SaturatingInt(std::trunc(At(e, 0))), {At(e, 1), At(e, 2), At(e, 3)});
  return out;
}

engine::Vector2 Util::ParseStringToVector2(std::string_view text) {
  std::string buffer;
  auto pieces = SplitWithoutParens(buffer, text);
  return {PieceFloat(pieces, 0), PieceFloat(pieces, 1)};
}

engine::Color Util::ParseStringToColor(std::string_view text) {
  std::string buffer;
  auto pieces = SplitWithoutParens(buffer, text);
  return {PieceFloat(pieces, 0), PieceFloat(pieces, 1), PieceFloat(pieces, 2), PieceFloat(pieces, 3, 1.0f)};
}

// ---- numbers ----

float Util::Range() { return static_cast<float>(engine::Random::Range(0, 100)) / 100.0f; }

std::string Util::GetTimeString(int seconds) {
  // Negative time shows as "00:00". Minutes are not turned into hours: 3725 gives "62:05".
  if (seconds < 0) seconds = 0;
  return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

int Util::GetIntFromString(std::string_view text) {
  std::size_t start, len;
  if (!NextNumberRun(text, 0, start, len)) return 0;
  // The fraction is cut, not rounded: "x12.9" gives 12.
  return SaturatingInt(std::trunc(RunValue(text.substr(start, len))));
}

float Util::GetFloatFromString(std::string_view text) {
  std::size_t start, len;
  if (!NextNumberRun(text, 0, start, len)) return 0;
  return static_cast<float>(RunValue(text.substr(start, len)));
}

namespace {

// The run plus addVal as a float's text; none when the run or the sum is beyond the range of a float.
std::optional<std::string> FloatSum(std::string_view run, double addVal) {
  double v = 0;
  if (std::from_chars(run.data(), run.data() + run.size(), v).ec != std::errc{}) return std::nullopt;
  v += addVal;
  // Written as a negated comparison so that NaN is refused along with values too large for a
  // float.
  if (!(std::abs(v) <= static_cast<double>(std::numeric_limits<float>::max()))) return std::nullopt;
  return Util::FloatToText(static_cast<float>(v));
}

// Every number run of text replaced by what `sum` makes of it; when a run cannot be summed, the text is
// reported and answered unchanged.
template <class Sum> std::string ReplaceRuns(std::string_view text, std::string_view addVal, Sum sum) {
  std::string out;
  std::size_t pos = 0, start, len;
  while (NextNumberRun(text, pos, start, len)) {
    out.append(text.substr(pos, start - pos));
    auto replaced = sum(text.substr(start, len));
    if (!replaced) {
      engine::Debug::LogError("AddValueToString: \"{0}\" 加 {1} 超出数值范围，文本不变", text.substr(start, len),
                              addVal);
      return std::string(text);
    }
    out += *replaced;
    // Continues behind the run in the source text, so digits just written are never summed again:
    // "lv 3, 4" plus 2 becomes "lv 5, 6".
    pos = start + len;
  }
  out.append(text.substr(pos));
  return out;
}

} // namespace

std::string Util::AddValueToString(std::string_view text, int addVal) {
  return ReplaceRuns(text, std::to_string(addVal), [addVal](std::string_view run) -> std::optional<std::string> {
    // A run with a dot is summed as a decimal: "1.5" plus 2 gives "3.5", and "3." plus 2 gives
    // "5".
    if (run.find('.') != std::string_view::npos) return FloatSum(run, addVal);
    // Whole numbers stay exact: a run and a sum that a 64-bit integer holds.
    long long v = 0, sum = 0;
    if (std::from_chars(run.data(), run.data() + run.size(), v).ec != std::errc{}) return std::nullopt;
    if (__builtin_add_overflow(v, static_cast<long long>(addVal), &sum)) return std::nullopt;
    return std::to_string(sum);
  });
}

std::string Util::AddValueToString(std::string_view text, float addVal) {
  return ReplaceRuns(text, FloatToText(addVal), [addVal](std::string_view run) { return FloatSum(run, addVal); });
}
