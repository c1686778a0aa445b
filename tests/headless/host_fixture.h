#pragma once
// The host flavour through the driver against a real cloud service: a blessing-cloud process on a free
// loopback port of its own (or the one the game embeds), players with host accounts of their own, and
// devices that are data directories.
#include "app/boot/GameBoot.h"
#include "core/GameManager.h"
#include "core/GameUserData.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Settings.h"
#include "engine/Widgets.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hostscenario {

namespace fs = std::filesystem;

// A first start in the host flavour up to the main screen: the notice accepted, the host ready, the
// restore answered, the consent given on the first tap of the lower half, the ready notice closed.
inline constexpr const char* kFirstStart = R"(
frames 3
tap Privacy/Frame/Buttons/agreeBtn
wait 0.5
cloud wait
host consent allow
tap-at 540 1500
wait 0.1
cloud wait
frames 2
tap ReadyPanel.closeBtn
frames 2
expect GamePanel shown
)";

// A later start on the same device: the notice was accepted, the consent is remembered.
inline constexpr const char* kLaterStart = R"(
frames 3
wait 0.5
cloud wait
frames 2
tap ReadyPanel.closeBtn
frames 2
)";

// A blessing-cloud process on a free loopback port, stopped with the test.
class CloudProcess {
public:
  bool Start(const std::string& dir) {
    const std::string log = dir + "/cloud.log";
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execl(BLESSING_CLOUD_PROGRAM, BLESSING_CLOUD_PROGRAM, "--listen", "127.0.0.1:0", "--data-dir", dir.c_str(),
              "--assets", BLESSING_ASSETS_DIR, "--threads", "2", nullptr);
      ::_exit(127);
    }
    const std::regex port(R"(listening on port (\d+))");
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      std::smatch m;
      const std::string s = testsupport::ReadFile(log);
      if (std::regex_search(s, m, port)) {
        url_ = "http://127.0.0.1:" + m[1].str();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  ~CloudProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& url() const { return url_; }

private:
  pid_t pid_ = -1;
  std::string url_;
};

class HostScenarioTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/host-scenario-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    fs::create_directories(root + "/cloud");
    setenv("XDG_PICTURES_DIR", (root + "/Pictures").c_str(), 1);
    if (UseProcess()) {
      ASSERT_TRUE(cloud.Start(root + "/cloud")) << "blessing-cloud did not start; see " << root << "/cloud/cloud.log";
      engine::Settings::Set("cloud_url", cloud.url());
    } else {
      engine::Settings::Set("cloud_url", "");
    }
  }
  void TearDown() override {
    game.reset();
    engine::Settings::Clear();
    unsetenv("XDG_PICTURES_DIR");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // The embedded service instead of a process of its own.
  virtual bool UseProcess() const { return true; }

  // Starts the game on `device` (a data directory under the test's folder) for `player` (a host account).
  void Play(const std::string& device, const std::string& player, const std::string& invite = {},
            bool cloudTest = false) {
    game.reset();
    boot::Options o;
    o.dataDir = root + "/" + device;
    o.assetsDir = BLESSING_ASSETS_DIR;
    o.seed = 7;
    o.logLevel = "info";
    o.platform = "host";
    o.hostAccount = root + "/" + player + ".json";
    o.invite = invite;
    o.cloudTest = cloudTest;
    o.width = 270;
    o.height = 480;
    game = std::make_unique<boot::HeadlessGame>(o);
    ASSERT_TRUE(game->Start()) << game->error();
  }
  // Ends the run as a kill would: no quit, so no hide and no upload.
  void Kill() {
    engine::Engine::Get().RequestQuit();
    game.reset();
  }
  int Run(const std::string& text) {
    out.str({});
    err.str({});
    return game->RunScript(text, out, err, root + "/shots");
  }
  std::string Printed(const std::string& key) const {
    std::istringstream lines(out.str());
    std::string line, value;
    const std::string prefix = key + " = ";
    while (std::getline(lines, line))
      if (line.rfind(prefix, 0) == 0) value = line.substr(prefix.size());
    return value;
  }
  std::string Store(const std::string& key) {
    EXPECT_EQ(Run("store " + key + "\n"), 0) << err.str();
    return Printed(key);
  }
  std::string AccountMember(const std::string& player, const char* member) const {
    std::smatch m;
    const std::string s = testsupport::ReadFile(root + "/" + player + ".json");
    const std::regex re(std::string("\"") + member + R"re("\s*:\s*"([^"]*)")re");
    return std::regex_search(s, m, re) ? m[1].str() : std::string();
  }
  static engine::GameObject* Root(const char* name) { return engine::Engine::Get().FindRoot(name); }
  static std::string TextAt(engine::GameObject* root, const std::string& path) {
    engine::GameObject* o = root ? root->Find(path) : nullptr;
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text() : std::string("(none)");
  }

  std::string root;
  CloudProcess cloud;
  std::unique_ptr<boot::HeadlessGame> game;
  std::ostringstream out, err;
};

} // namespace hostscenario
