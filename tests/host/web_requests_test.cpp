// Web requests against a small HTTP server on loopback: answers on the game thread at the start of a frame,
// one callback per request, errors for failing statuses and unreachable servers.
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MainThread.h"
#include "host/WebRequests.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// The smallest PNG picture: one red pixel.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                       "\0\0\0\rIDATx\x9c" "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae" "B`\x82",
                       70);

// Sends real HTTP requests from the test thread to a server running on a thread of its own.
// Callbacks are handed out by the engine's frames, which Settle runs on the test thread, so the
// tests can capture local variables by reference without locks. The order is request, Settle, then
// checks.
class WebRequestsTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::Engine::Reset();
    dir_ = std::filesystem::temp_directory_path() / ("blessing-web-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    engine::Application::SetPersistentDataPath(dir_.string());
    server_.Get("/text", [](const httplib::Request&, httplib::Response& r) { r.set_content("福到了", "text/plain"); });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& r) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      r.set_content("slow", "text/plain");
    });
    server_.Get("/avatar.png", [](const httplib::Request&, httplib::Response& r) { r.set_content(kPng, "image/png"); });
    server_.set_keep_alive_max_count(1); // a stop never waits on an idle connection of the client
    // Binding happens here and not on the server thread, so port_ is known before a test builds
    // its first Url.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  void TearDown() override {
    // The stop makes listen_after_bind return, which lets the join finish. A thread still joinable
    // when the fixture is destroyed would end the whole process.
    server_.stop();
    thread_.join();
    engine::Engine::Reset();
    std::filesystem::remove_all(dir_);
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Frames until nothing is out on the network and every answer was handed out (5 s at most).
  static void Settle() {
    // Running out of time is no failure in itself: the loop just ends, and the checks after it
    // find the answer lacking. A steady clock keeps the limit independent of changes to the system
    // time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (engine::MainThread::Busy() && std::chrono::steady_clock::now() < until) {
      // Sleeping first gives the network time to finish, so the frame that follows can deliver the
      // answer.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      engine::Engine::Get().Frame(1.0f / 60);
    }
  }
  static int RunnerObjects() {
    int n = 0;
    // The comparison adds 1 or 0 per child. Only direct children of the scene root are counted.
    for (const auto& c : engine::Engine::Get().sceneRoot()->children()) n += c->name == "WebRequests";
    return n;
  }

  std::filesystem::path dir_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(WebRequestsTest, TwoRequestsOfOneFrameShareTheRunnerAndAnswerOnceEachInTheOrderTheyFinish) {
  std::vector<std::string> answers;
  int errors = 0;
  WebRequests::Get(Url("/slow"), [&](const std::string&) { ++errors; }, [&](const std::string& t) { answers.push_back(t); });
  // Asked second but answered first, since /slow holds its reply for 150 ms. Requests sent one
  // after another would give "slow" first and fail the order check below.
  WebRequests::Get(Url("/text"), [&](const std::string&) { ++errors; }, [&](const std::string& t) { answers.push_back(t); });
  EXPECT_TRUE(answers.empty()); // never from inside the call
  EXPECT_EQ(RunnerObjects(), 1);
  Settle();
  EXPECT_EQ(answers, (std::vector<std::string>{"福到了", "slow"}));
  EXPECT_EQ(errors, 0);
}

TEST_F(WebRequestsTest, FailuresGoToOnErrorOnly) {
  // The error is a fragment to look for in the message, not the full text.
  struct Case {
    std::string url;
    const char* error;
  };
  for (const Case& c : {Case{Url("/missing"), "HTTP 404"}, Case{"http://127.0.0.1:1/none", "connection error"}}) {
    SCOPED_TRACE(c.url);
    std::string error;
    int successes = 0;
    WebRequests::Get(c.url, [&](const std::string& e) { error = e; }, [&](const std::string&) { ++successes; });
    // The texture request joins the same count of successes; its error text is ignored, so only
    // the text request's message is checked.
    WebRequests::GetTexture(
        c.url, [&](const std::string&) {}, [&](const std::shared_ptr<WebTexture>&) { ++successes; });
    // The callbacks refer to variables of this loop pass, so the answers have to arrive before it
    // ends.
    Settle();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(successes, 0);
  }
}

TEST_F(WebRequestsTest, APictureArrivesAsASpriteAndTextIsNoPicture) {
  std::shared_ptr<WebTexture> texture;
  std::string error;
  WebRequests::GetTexture(Url("/avatar.png"), [&](const std::string& e) { error = e; },
                          [&](std::shared_ptr<WebTexture> t) { texture = std::move(t); });
  Settle();
  // Stops the test here on a null texture, because the next lines dereference it.
  ASSERT_TRUE(texture) << error;
  EXPECT_EQ(texture->width, 1);
  EXPECT_EQ(texture->height, 1);
  ASSERT_TRUE(texture->sprite);
  EXPECT_TRUE(std::filesystem::is_regular_file(texture->sprite->file));

  // The error string is reused. A successful first request left it empty, so the "PNG" found below
  // comes from this one.
  WebRequests::GetTexture(
      Url("/text"), [&](const std::string& e) { error = e; },
      [&](const std::shared_ptr<WebTexture>&) { ADD_FAILURE() << "text is no picture"; });
  Settle();
  EXPECT_NE(error.find("PNG"), std::string::npos);
}

TEST_F(WebRequestsTest, InitTwiceMakesOneObjectAndAnEndedRunTakesItsAnswersAlong) {
  WebRequests::Init();
  WebRequests::Init();
  EXPECT_EQ(RunnerObjects(), 1);
  int answers = 0;
  // Both handlers raise the same counter, so an error sent because of the reset would be noticed
  // as well as a success.
  WebRequests::Get(Url("/slow"), [&](const std::string&) { ++answers; }, [&](const std::string&) { ++answers; });
  engine::Engine::Reset(); // the run ends while the request is out
  // Keeps running frames on the reset engine for as long as work is out, giving a late answer its
  // chance to show up wrongly.
  Settle();
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(WebRequests::runner, nullptr);
}

} // namespace
