#pragma once
// HTTP/1.1 request framing, strict: whatever could be read two ways by two servers (a proxy in front and
// this one) is refused, so no bytes of one request can be run as another.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cloud::http {

struct RequestHead {
  std::string method;
  std::string path;  // percent-decoded, without the query
  std::string query;  // raw, after '?'
  bool http10 = false;
  bool keepAlive = true;  // what the client asked for (HTTP/1.0: only with Connection: keep-alive)
  bool chunked = false;
  bool expectContinue = false;
  std::uint64_t contentLength = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values trimmed
};

struct HeadResult {
  enum class Kind { NeedMore, Done, Error } kind = Kind::NeedMore;
  std::size_t consumed = 0;  // Done: bytes of the head, its blank line included
  int status = 0;            // Error: the status to answer, and why
  std::string message;
};

// Parses the head at the start of data (empty lines before it are skipped). A head not complete within
// maxBytes is an error (431).
HeadResult ParseHead(std::string_view data, std::size_t maxBytes, RequestHead& head);

// A chunked body, decoded as its bytes arrive.
class ChunkedBody {
 public:
  enum class State { NeedMore, Done, Error };
  // Reads on from data (the bytes after the head, all of them each time); body gets the decoded bytes.
  State Feed(std::string_view data, std::string& body);
  std::size_t Consumed() const { return pos_; }  // bytes of data that the body took

 private:
  enum class Part { Size, Data, DataEnd, Trailer };
  Part part_ = Part::Size;
  std::size_t pos_ = 0;
  std::uint64_t left_ = 0;
};

// The first value of the query parameter name, percent-decoded; nullopt when absent or badly encoded.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name);

}  // namespace cloud::http
