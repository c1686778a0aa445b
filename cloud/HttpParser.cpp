/*
 * Splits a receive buffer into HTTP requests without doing any I/O. ParseHead keeps nothing
 * between calls and scans the buffer afresh until the blank line is there, then reports how many
 * bytes the head took and how its body is framed. A chunked body goes on to ChunkedBody::Feed,
 * which remembers its position instead, so its caller must pass the same growing bytes each time.
 * QueryValue works later on the raw query that ParseHead left undecoded.
 */
#include "cloud/HttpParser.h"

#include <strings.h>

#include <algorithm>
#include <charconv>

namespace cloud::http {
namespace {

bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower without letting neighbours in: '@' becomes 0x60,
  // just below 'a', and '[' becomes '{', just above 'z'.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); });
}

// Field values: visible characters, spaces and tabs, and bytes above ASCII; never NUL or other controls.
bool IsFieldValue(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7f);
  });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool Is(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Folding comes after the digit test, since it would turn the control byte 0x10 into '0'.
  c = static_cast<char>(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// %XX decoded; false on a broken escape or a NUL, raw or encoded.
bool PercentDecode(std::string_view in, std::string& out, bool plusIsSpace) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Both digits must be present: "%4" fails here (0 + 2 >= 2), while "%41" passes and gives 4
      // * 16 + 1 = 65, 'A'.
      if (i + 2 >= in.size()) return false;
      int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      c = ' ';
    }
    if (c == '\0') return false;
    out += c;
  }
  return true;
}

// Each token of a comma-separated header value, trimmed.
template <class Fn>
void ForEachToken(std::string_view value, Fn fn) {
  while (!value.empty()) {
    auto comma = value.find(',');
    fn(Trim(value.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

HeadResult Fail(int status, std::string message) {
  HeadResult r;
  r.kind = HeadResult::Kind::Error;
  r.status = status;
  r.message = std::move(message);
  return r;
}

}  // namespace

HeadResult ParseHead(std::string_view data, std::size_t maxBytes, RequestHead& head) {
  std::size_t start = 0;
  while (data.substr(start, 2) == "\r\n") start += 2;
  auto end = data.find("\r\n\r\n", start);
  // The limit counts from the first byte after any skipped empty lines through the closing blank
  // line. Below it, an unfinished head returns the default result, NeedMore, and leaves the
  // caller's head untouched.
  if (end == std::string_view::npos || end + 4 - start > maxBytes) {
    if (data.size() - start > maxBytes) return Fail(431, "request headers larger than 8 KiB");
    return {};
  }
  std::string_view text = data.substr(start, end + 2 - start);  // every line with its CRLF
  // The caller reuses one RequestHead for a whole connection, so nothing of the previous request
  // may remain.
  head = RequestHead{};

  auto lineEnd = text.find("\r\n");
  std::string_view line = text.substr(0, lineEnd);
  text.remove_prefix(lineEnd + 2);
  // method SP target SP version: single spaces, nothing else.
  auto sp1 = line.find(' ');
  // A missing first space is passed on as npos; npos + 1 would wrap to 0 and search from the
  // start.
  auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
    return Fail(400, "malformed request line");
  std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                   version = line.substr(sp2 + 1);
  if (!IsToken(method)) return Fail(400, "malformed request method");
  if (target.empty() || target[0] != '/' ||
      !std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
    return Fail(400, "malformed request target");
  if (version == "HTTP/1.0") {
    head.http10 = true;
  } else if (version != "HTTP/1.1") {
    // "HTTP/2.0" has the right shape and gets 505; "HTTP/2" is too short and gets 400.
    bool looksHttp = version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.';
    return Fail(looksHttp ? 505 : 400, looksHttp ? "HTTP version not supported" : "malformed request line");
  }
  head.method = method;
  auto q = target.find('?');
  // The target is split at '?' before decoding, so an encoded %3F stays part of the path.
  if (!PercentDecode(target.substr(0, q), head.path, false)) return Fail(400, "malformed or NUL byte in the path");
  if (q != std::string_view::npos) head.query = target.substr(q + 1);

  int hosts = 0, lengths = 0, encodings = 0;
  bool closeAsked = false, keepAliveAsked = false;
  std::string_view length, encoding;
  while (!text.empty()) {
    lineEnd = text.find("\r\n");
    line = text.substr(0, lineEnd);
    text.remove_prefix(lineEnd + 2);
    // The line has at least one character, because an empty one would have ended the head; front()
    // relies on that.
    if (line.front() == ' ' || line.front() == '\t') return Fail(400, "folded header lines are not accepted");
    auto colon = line.find(':');
    // The name is not trimmed, so a space before the colon, as in "Host : x", fails the token
    // test.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return Fail(400, "malformed header line");
    std::string_view name = line.substr(0, colon), value = Trim(line.substr(colon + 1));
    if (!IsFieldValue(value)) return Fail(400, "control character or NUL byte in a header");
    if (Is(name, "Host")) {
      ++hosts;
    } else if (Is(name, "Content-Length")) {
      ++lengths;
      length = value;
    } else if (Is(name, "Transfer-Encoding")) {
      ++encodings;
      encoding = value;
    } else if (Is(name, "Connection")) {
      ForEachToken(value, [&](std::string_view t) {
        closeAsked = closeAsked || Is(t, "close");
        keepAliveAsked = keepAliveAsked || Is(t, "keep-alive");
      });
    } else if (Is(name, "Expect")) {
      head.expectContinue = Is(value, "100-continue");
    }
    head.headers.emplace_back(name, value);
  }
  // HTTP/1.0 requests may leave Host out, but even they may not repeat it.
  if (hosts > 1 || (hosts == 0 && !head.http10)) return Fail(400, "a request needs exactly one Host header");
  if (encodings > 0) {
    if (lengths > 0) return Fail(400, "Content-Length and Transfer-Encoding together");
    if (encodings > 1 || !Is(encoding, "chunked") || head.http10)
      return Fail(400, "the only transfer coding accepted is a single chunked");
    head.chunked = true;
  }
  if (lengths > 1) return Fail(400, "more than one Content-Length");
  if (lengths == 1) {
    if (length.empty() || !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return Fail(400, "Content-Length is not one decimal number");
    auto [ptr, ec] = std::from_chars(length.data(), length.data() + length.size(), head.contentLength);
    // On overflow from_chars leaves the 0 in place, which would make the body's bytes look like
    // the next request. The maximum trips the caller's size check instead.
    if (ec != std::errc()) head.contentLength = UINT64_MAX;  // too large for any limit
  }
  // "close" wins when both options are sent.
  head.keepAlive = !closeAsked && (!head.http10 || keepAliveAsked);
  HeadResult r;
  r.kind = HeadResult::Kind::Done;
  // end is an offset into data, so skipped empty lines are counted as consumed too.
  r.consumed = end + 4;
  return r;
}

// Takes as many whole steps as the bytes allow and appends to body. For "3\r\nabc\r\n0\r\n\r\n"
// pos_ goes 3, 6, 8, 11, 13: size line, data, its CRLF, the zero size, the empty line that ends
// the trailers.
ChunkedBody::State ChunkedBody::Feed(std::string_view data, std::string& body) {
  for (;;) {
    std::string_view rest = data.substr(pos_);
    if (part_ == Part::Data) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, rest.size()));
      body.append(rest.substr(0, n));
      pos_ += n;
      left_ -= n;
      if (left_ > 0) return State::NeedMore;
      part_ = Part::DataEnd;
      continue;
    }
    if (part_ == Part::DataEnd) {
      if (rest.size() < 2) return State::NeedMore;
      if (rest.substr(0, 2) != "\r\n") return State::Error;
      pos_ += 2;
      part_ = Part::Size;
      continue;
    }
    auto eol = rest.find("\r\n");
    // An unfinished size or trailer line is read again from its start on the next call, as pos_
    // has not moved; past 1024 bytes it is refused rather than buffered further.
    if (eol == std::string_view::npos) return rest.size() > 1024 ? State::Error : State::NeedMore;
    std::string_view line = rest.substr(0, eol);
    pos_ += eol + 2;
    if (part_ == Part::Trailer) {
      if (line.empty()) return State::Done;
      // Trailer fields are checked for form and then dropped.
      if (!IsFieldValue(line) || line.find(':') == std::string_view::npos) return State::Error;
      continue;
    }
    // chunk-size [; extensions]
    std::string_view size = line.substr(0, line.find(';'));
    // Fifteen hex digits stay below 2^60, so the conversion into left_ cannot overflow. "1a;x"
    // gives 26.
    if (size.empty() || size.size() > 15 || !std::all_of(size.begin(), size.end(), [](char c) { return HexDigit(c) >= 0; }))
      return State::Error;
    if (!IsFieldValue(line)) return State::Error;
    std::from_chars(size.data(), size.data() + size.size(), left_, 16);
    part_ = left_ == 0 ? Part::Trailer : Part::Data;
  }
}

// The first match decides: "a=1&a=2" gives "1", and a bare "a" gives an empty string. A pair whose
// name does not decode is passed over, but a matching name with a broken value ends the search.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    std::string key, value;
    if (PercentDecode(pair.substr(0, eq), key, true) && key == name) {
      if (eq == std::string_view::npos) return std::string();
      if (!PercentDecode(pair.substr(eq + 1), value, true)) return std::nullopt;
      return value;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace cloud::http
