// The transport: request framing that two readers could take two ways is refused and the connection closed,
// strict bodies and HEAD.
#include "CloudTestSupport.h"
#include "RawSocket.h"
#include "cloud/JsonBody.h"

namespace cloudtest {
namespace {

// Checks how the service reads requests at the byte level. Most requests are written out by hand
// and sent through RawExchange, because an ordinary client would not produce such framing; the
// tests then count the answers, read their statuses and see whether the connection was closed. The
// fixture's client serves for the normal requests around them, such as the health check after the
// refused ones. The body parser is also tested alone, without a server, and then once more through
// a stored record.
class Http : public CloudTest {
 protected:
  std::uint16_t Port() const { return server->Port(); }
};

// A request after the refused one rides along in every case: it must never be answered.
TEST_F(Http, AmbiguousFramingIsRefusedWithJsonAndTheConnectionClosed) {
  // Were the body's end misjudged, this request would show up as a second answer.
  const std::string smuggled = "GET /v1/share/share1.png HTTP/1.1\r\nHost: x\r\n\r\n";
  struct Case {
    const char* what;
    std::string head;  // up to the blank line
    std::string body;
    int status;
  };
  // No token is sent, and a well-framed setRank without one gets 401, so a 400 or 413 below comes
  // from the framing. The blank line is left off for each case to add its own headers.
  const std::string post = "POST /v1/functions/setRank HTTP/1.1\r\nHost: x\r\n";
  // The length 10^20 is past 2^64, about 1.8 * 10^19, and counts as too large, not as malformed.
  // The NUL case gives its length, 32 bytes, because a plain literal would end at the NUL. The
  // 70000 byte body is never sent: the declared length alone must bring the 413.
  std::vector<Case> cases = {
      {"two lengths", post + "Content-Length: 2\r\nContent-Length: 50\r\n", "{}", 400},
      {"two equal lengths", post + "Content-Length: 2\r\nContent-Length: 2\r\n", "{}", 400},
      {"a list as length", post + "Content-Length: 2, 40\r\n", "{}", 400},
      {"negative length", post + "Content-Length: -1\r\n", "{}", 400},
      {"signed length", post + "Content-Length: +2\r\n", "{}", 400},
      {"length beyond 64 bits", post + "Content-Length: 100000000000000000000\r\n", "{}", 413},
      {"length and chunked", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n", 400},
      {"chunked twice", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n", 400},
      {"chunked listed twice", post + "Transfer-Encoding: chunked, chunked\r\n", "0\r\n\r\n", 400},
      {"unknown coding", post + "Transfer-Encoding: gzip\r\n", "{}", 400},
      {"coding before chunked", post + "Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n", 400},
      {"broken chunk size", post + "Transfer-Encoding: chunked\r\n", "zz\r\n{}\r\n0\r\n\r\n", 400},
      {"no host", "POST /v1/functions/setRank HTTP/1.1\r\nContent-Length: 2\r\n", "{}", 400},
      {"two hosts", post + "Host: y\r\nContent-Length: 2\r\n", "{}", 400},
      {"NUL in a header", post + std::string("X-Note: a\0b\r\nContent-Length: 2\r\n", 32), "{}", 400},
      {"space before the colon", post + "Content-Length : 2\r\n", "{}", 400},
      {"folded header", post + "X-Note: a\r\n b\r\nContent-Length: 2\r\n", "{}", 400},
      {"percent-encoded NUL in the path", "GET /v1/avatars/1.png%00.txt HTTP/1.1\r\nHost: x\r\n", "", 400},
      {"broken escape in the path", "GET /v1/avatars/1.png%zz HTTP/1.1\r\nHost: x\r\n", "", 400},
      {"not HTTP", "GET /healthz FTP/1.1\r\nHost: x\r\n", "", 400},
      {"another version", "GET /healthz HTTP/2.0\r\nHost: x\r\n", "", 505},
      {"headers over 8 KiB", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(9000, 'p') + "\r\n", "", 431},
      {"body over 64 KiB", post + "Content-Length: 70000\r\n", "", 413},
  };
  for (const auto& c : cases) {
    RawAnswer a = RawExchange(Port(), c.head + "\r\n" + c.body + smuggled);
    EXPECT_EQ(FirstStatus(a.bytes), c.status) << c.what << ":\n" << a.bytes;
    EXPECT_EQ(Answers(a.bytes), 1) << c.what << ":\n" << a.bytes;
    EXPECT_TRUE(a.closed) << c.what;
    EXPECT_NE(a.bytes.find("\r\nConnection: close\r\n"), std::string::npos) << c.what;
    auto body = a.bytes.substr(a.bytes.find("\r\n\r\n") + 4);
    // Text that is not JSON parses to a discarded value, in which contains finds nothing, so the
    // check fails without an exception.
    json j = json::parse(body, nullptr, false);
    EXPECT_TRUE(j.contains("errMsg")) << c.what << ": " << body;
  }
  // The service goes on as before.
  EXPECT_EQ(client->Get("/healthz")->status, 200);
}

TEST_F(Http, PlainFramingsAreAnswered) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> statuses;
    bool closed;
  };
  // In the chunked case "2;x=y" is a size of 2 with an extension to be ignored, so the body is {}.
  // An HTTP/1.0 request needs no Host and closes after its answer, while HTTP/1.1 stays open
  // unless the client asks otherwise. Pipelined requests are answered in the order sent, and the
  // 404 and 401 among them do not end the connection.
  std::vector<Case> cases = {
      {"chunked body", "POST /v1/accounts HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2;x=y\r\n{}\r\n0\r\n\r\n",
       {200}, false},
      {"HTTP/1.0 without host", "GET /healthz HTTP/1.0\r\n\r\n", {200}, true},
      {"empty line before the request", "\r\nGET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", {200}, false},
      {"three pipelined",
       "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /v1/share/nope.png HTTP/1.1\r\nHost: x\r\n\r\n"
       "POST /v1/functions/setRank HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}",
       {200, 404, 401}, false},
      {"asks to close", "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {200}, true},
  };
  for (const auto& c : cases) {
    RawAnswer a = RawExchange(Port(), c.bytes, 300);
    // The walk below takes one status line per expected status, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(Answers(a.bytes), static_cast<int>(c.statuses.size())) << c.what << ":\n" << a.bytes;
    std::size_t at = 0;
    for (int status : c.statuses) {
      EXPECT_EQ(FirstStatus(a.bytes.substr(at)), status) << c.what << ":\n" << a.bytes;
      // Searching from at + 1 skips the status line just read. After the last answer at becomes
      // npos, but the loop is over by then.
      at = a.bytes.find("HTTP/1.1 ", at + 1);
    }
    EXPECT_EQ(a.closed, c.closed) << c.what;
  }
}

TEST_F(Http, HeadAnswersTheHeadersOfGet) {
  Player p = client->NewPlayer();
  for (const std::string& path : {std::string("/healthz"), p.avatarUrl, std::string("/v1/friends/ranking")}) {
    // Asking to close ends each exchange after one answer, and sending it in both requests keeps
    // their headers comparable.
    std::string auth = "Authorization: Bearer " + p.token + "\r\nConnection: close\r\n";
    std::string get = RawExchange(Port(), "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n").bytes;
    RawAnswer head = RawExchange(Port(), "HEAD " + path + " HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n");
    EXPECT_EQ(FirstStatus(head.bytes), 200) << path << ":\n" << head.bytes;
    // The same headers but the date, and nothing after them.
    auto headers = [](const std::string& s) {
      std::string h = s.substr(0, s.find("\r\n\r\n") + 4);
      auto date = h.find("Date: ");
      // Cuts the whole Date line, as the clock may tick between the two requests. With Date at 30
      // and its line end at 65, 65 + 2 - 30 = 37 characters go.
      return h.erase(date, h.find("\r\n", date) + 2 - date);
    };
    EXPECT_EQ(headers(head.bytes), headers(get)) << path;
    // The answer must end with the blank line, even though its headers, any length included, match
    // those of GET.
    EXPECT_EQ(head.bytes.size(), head.bytes.find("\r\n\r\n") + 4)
        << path << ": HEAD sent a body";
  }
}

TEST(JsonBody, OnlyOneStrictValueIsABody) {
  struct Case {
    std::string body;
    bool ok;
  };
  // Names must differ within one object only: a nested object or another array element may use the
  // same name again. The lengths 12 and 10 keep the NUL bytes in the strings; cut at the NUL, the
  // first would be the valid {"a":1}.
  std::vector<Case> cases = {
      {R"({"a":"1","b":{"a":2}})", true},
      {" {\"a\":1} \r\n\t", true},
      {"[1,2]", true},
      {R"({"a":1}{"a":2})", false},
      {R"({"a":1} x)", false},
      {std::string("{\"a\":1}\0junk", 12), false},
      {std::string("{\"a\":\"x\0\"}", 10), false},
      {"\xEF\xBB\xBF{\"a\":1}", false},
      {R"({"a":1,"a":1})", false},
      {R"({"o":{"k":1,"k":2}})", false},
      {R"([{"k":1},{"k":2}])", true},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!cloud::ParseJsonBody(c.body).is_discarded(), c.ok) << c.body;
}

TEST_F(Http, ARecordWithJunkAfterItIsRefused) {
  Player p = client->NewPlayer();
  std::string record = MakeRecord({{"BlessingCnt", "5"}}).dump();
  // The length 3 keeps the leading NUL; without it nothing would be appended and the record would
  // be valid.
  auto r = client->Post("/v1/functions/setUserData", record + std::string("\0{}", 3), p.token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400) << r->body;
  // An empty object is the answer for a player with no record, so the refused write stored
  // nothing.
  EXPECT_EQ(client->Record(p), "{}");
  // A record may be as large as 1 MiB; other bodies 64 KiB.
  std::string large = MakeRecord({{"BlessingContents", std::string(200 * 1024, 'x').c_str()}}).dump();
  // 200 KiB lies between the two limits. Only the size is judged here, so any status but 413 will
  // do, while the same body sent to another function must get 413.
  EXPECT_NE(client->Post("/v1/functions/setUserData", large, p.token)->status, 413);
  EXPECT_EQ(client->Post("/v1/functions/setRankData", large, p.token)->status, 413);
}

}  // namespace
}  // namespace cloudtest
