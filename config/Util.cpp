/*
 * Turns separator-joined texts into lists, number arrays and ordered dictionaries, and joins them
 * back. Split and TryParseInt carry the list and array decoders, while both pair decoders go
 * through DecodePairs, which finds its separators itself. Depending on the decoder, a number that
 * does not parse becomes 0, is dropped or fails the whole text, so the decoders are not
 * interchangeable. ReturnStringToIntList adds a weighted draw on top of the parsed array.
 */
#include "config/Util.h"

#include "engine/Log.h"
#include "engine/Random.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The weighted walk shared by the entry pickers: the third number of an entry is its weight.
// Answers the chosen index, -1 when nothing is chosen, -2 when an entry has fewer than three numbers.
int ChooseWeighted(const std::vector<std::vector<int>>& entries) {
  // Summed in 64 bits so that large weights cannot overflow, then capped below because the random
  // range takes int bounds.
  long long total = 0;
  for (const auto& e : entries) {
    if (e.size() < 3) return -2;
    total += e[2];
  }
  if (total > std::numeric_limits<int>::max()) total = std::numeric_limits<int>::max();
  long long r = total > 0 ? engine::Random::Range(0, static_cast<int>(total)) : 0;
  // Each entry owns a stretch of the drawn number as long as its weight. With weights 2, 3, 5 and
  // r = 4, the first entry leaves 4 - 2 = 2, which is under 3, so index 1 is chosen. Weights that
  // are all 0 leave r at 0, which is under none of them, and the walk ends at -1.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    long long w = entries[i][2];
    if (r < w) return static_cast<int>(i);
    r -= w;
  }
  return -1;
}

// The decoder behind both pair forms; the two parsers decide what a key and a value become.
// "1,5,9|2,7" gives 1 -> 5 and 2 -> 7. A trailing '|' leaves an empty last entry, which has no ','
// and so makes the text Malformed.
template <class Key, class Val, class ParseKey, class ParseVal>
Decoded<OrderedDict<Key, Val>> DecodePairs(std::optional<std::string_view> text, ParseKey parseKey, ParseVal parseVal) {
  Decoded<OrderedDict<Key, Val>> out;
  if (!text || text->empty()) return out;
  auto fail = [&out](const std::string& why) {
    // Clearing the value here drops the entries already read, so a failure halfway never hands out
    // part of a dictionary.
    out.status = DecodeStatus::Malformed;
    out.value.clear();
    out.error = why;
    return out;
  };
  if (Util::IsBlank(*text)) return fail("只有空白");
  // Walks the text in place: the stored title counts are decoded on every red bag.
  constexpr char bar = Util::splitStrs[1], comma = Util::splitStrs[0];
  std::string_view rest = *text;
  out.value.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), bar)) + 1);
  for (;;) {
    const std::size_t end = rest.find(bar);
    const std::string_view entry = rest.substr(0, end);
    const std::size_t at = entry.find(comma);
    if (at == std::string_view::npos) return fail(fmt::format("条目\"{0}\"缺少','", entry));
    const std::string_view keyText = entry.substr(0, at), after = entry.substr(at + 1);
    // Duplicates are judged on the parsed key, not its text: in the integer form "x,1|y,2" fails
    // because both keys read as 0.
    if (!out.value.Add(parseKey(keyText), parseVal(after.substr(0, after.find(comma)))))
      return fail(fmt::format("键\"{0}\"重复", keyText));
    // This test must come before the remove_prefix below, since end + 1 would wrap to 0 at npos
    // and the loop would read the last entry again.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

int IntOrZero(std::string_view piece) {
  int v = 0;
  return Util::TryParseInt(piece, v) ? v : 0;
}

std::string Text(std::string_view piece) { return std::string(piece); }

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
  if (s.empty()) return false;
  long long v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
    // Lets 2147483648 through for the negative minimum and stops longer numbers before v can
    // overflow. The range check after the sign is applied then refuses +2147483648 but accepts
    // -2147483648. out is written only on success.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

// The pieces are views into text and must not outlive it. There is at least one piece: "" gives
// one empty piece, and "a," gives "a" and "".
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

// ---- codecs ----

std::vector<int> Util::ParseStringToIntList(std::string_view text) {
  std::vector<int> out;
  for (auto piece : Split(text, splitStrs[0])) {
    int v;
    // Dropping a piece shifts the later ones: "3,x,5" gives {3, 5}. Use ParseStringToIntArray
    // where positions matter.
    if (TryParseInt(piece, v)) out.push_back(v);
  }
  return out;
}

std::vector<std::vector<int>> Util::ParseStringToIntArray(std::string_view text) {
  std::vector<std::vector<int>> out;
  for (auto entry : Split(text, splitStrs[1])) {
    auto& nums = out.emplace_back();
    for (auto piece : Split(entry, splitStrs[0])) nums.push_back(IntOrZero(piece));
  }
  return out;
}

std::optional<std::vector<int>> Util::ReturnStringToIntList(std::string_view text) {
  auto entries = ParseStringToIntArray(text);
  int chosen = ChooseWeighted(entries);
  // An empty text ends here too, because it parses to the single entry {0}, which has fewer than
  // three numbers.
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

std::optional<std::vector<std::string>> Util::ParseStringListText(std::optional<std::string_view> text) {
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
    if (!TryParseInt(piece, v)) {
      out.status = DecodeStatus::Malformed;
      // An empty piece is no integer either, so "1||2" fails here and the 1 already read is
      // discarded.
      out.value.clear();
      out.error = fmt::format("\"{0}\"不是整数", piece);
      return out;
    }
    out.value.push_back(v);
  }
  return out;
}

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

std::string Util::DicToText(const StringStringDic& dic) {
  std::string out;
  bool first = true;
  // Entries are written in insertion order, so decoding a text without extra pieces and encoding
  // it again keeps the order of its pairs.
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
