// libFuzzer target over the request framing: any bytes as a request head, the rest as a chunked body and
// the path's query, as the transport reads them from a client.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cloud/HttpParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  cloud::http::RequestHead head;
  cloud::http::HeadResult r = cloud::http::ParseHead(in, 8 * 1024, head);
  if (r.kind != cloud::http::HeadResult::Kind::Done) return 0;
  (void)cloud::http::QueryValue(head.query, "key");
  // The body fed in two parts, as it may arrive.
  std::string_view rest = in.substr(r.consumed);
  cloud::http::ChunkedBody chunked;
  std::string body;
  if (chunked.Feed(rest.substr(0, rest.size() / 2), body) == cloud::http::ChunkedBody::State::NeedMore)
    chunked.Feed(rest, body);
  return 0;
}
