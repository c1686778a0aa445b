// A red-bag session killed at every one of its writes: after each kill the store holds whole operations
// only. Red bags waiting plus titles owned is the number of levels gained, every lit title of the row is
// owned, and a wish is stored exactly when the lit row's payment is. The seed of the session's draws is
// printed; BLESSING_KILL_SEED repeats a run.
#include "main_fixture.h"

#include "config/ConfigLoader.h"
#include "config/Util.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <iostream>
#include <regex>

namespace headlesstest {
namespace {

namespace fs = std::filesystem;
using engine::PlayerPrefs;

// Three red bags, each earned by ten taps, opened and closed; the rule of the table below lights a title of
// the row with every bag, so the row's wish is paid on the way when the draws allow it.
std::string Session() {
  std::string s = "frames 30\nlogin confirm\nwait 2\nexpect ReadyPanel shown\ntap ReadyPanel.closeBtn\nframes 2\n";
  for (int bag = 0; bag < 3; ++bag) {
    for (int tap = 0; tap < 10; ++tap) s += "tap GamePanel.goBtn\n";
    s += "wait 0.5\ntap GamePanel.redBag\nwait 0.5\ntap GetBlessNamePanel.closeBtn\nframes 2\n";
  }
  return s;
}

class StoreKill : public MainGameTest {
protected:
  boot::Options Options(const std::string& data, uint64_t seed) const {
    boot::Options o;
    o.dataDir = data;
    o.assetsDir = assetsDir;
    o.seed = seed;
    o.logLevel = "off";
    o.width = 90;
    o.height = 160;
    return o;
  }
  // Runs `body` in a child; answers its exit status (or 128 + the signal that ended it) and what it wrote.
  static std::pair<int, std::string> InChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, "pipe"};
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string said = body();
      (void)!write(fds[1], said.data(), said.size());
      _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), said};
  }
  // What is wrong with the store in `data`, or empty.
  std::string Broken(const std::string& data) {
    std::string error;
    if (!PlayerPrefs::Open(data, &error)) return "the store does not open: " + error;
    const int level = PlayerPrefs::GetInt("Level"), bags = PlayerPrefs::GetInt("RedBag");
    int titles = 0;
    auto owned = Util::TryParseIntIntDictionary(PlayerPrefs::GetString("HadTitle", ""));
    for (const auto& [id, count] : owned.value) titles += count;
    auto row = Util::TryParseStringStringDictionary(PlayerPrefs::GetString("RandomTitles", ""));
    std::string why;
    if (bags + titles != level - 1)
      why += fmt::format("red bags {} + titles {} != level {} - 1; ", bags, titles, level);
    for (const auto& [name, lit] : row.value) {
      if (lit != "1") continue;
      bool has = false;
      for (const auto& t : *ConfigLoader::GetConfigsList<TitleConfig>())
        if (t->Name == name) has = owned.value.ContainsKey(t->id);
      if (!has) why += "the lit title " + name + " is not owned; ";
    }
    const int wish = PlayerPrefs::GetInt("Wish"), paid = PlayerPrefs::GetInt("RandomTitlesWished");
    if (wish != paid || PlayerPrefs::GetInt("WishNew") != wish)
      why += fmt::format("Wish {} WishNew {} but the row's payment {}; ", wish, PlayerPrefs::GetInt("WishNew"), paid);
    PlayerPrefs::Close();
    return why;
  }
};

TEST_F(StoreKill, EveryKillOfARedBagSessionLeavesWholeOperations) {
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) % 100000;
  if (const char* s = std::getenv("BLESSING_KILL_SEED")) seed = std::stoull(s);
  std::cout << "kill test seed: " << seed << " (BLESSING_KILL_SEED=" << seed << " repeats it)" << std::endl;
  RecordProperty("seed", std::to_string(seed));

  const std::string consts =
      std::regex_replace(ReadTable("ConstConfig"), std::regex(R"("id": 9, "value": 0, "stringVal": "[^"]*")"),
                         R"("id": 9, "value": 0, "stringVal": "4,100")");
  AssetsWithTable("ConstConfig", consts);
  engine::Resources::SetRoot(assetsDir);
  ConfigLoader::Clear();

  // A player at the main screen, the start of every killed session.
  const std::string baseline = dataDir + "/baseline";
  auto [made, madeSaid] = InChild([&] {
    boot::HeadlessGame game(Options(baseline, seed));
    if (!game.Start()) return "start: " + game.error();
    std::ostringstream out, err;
    if (game.RunScript(kToMainScreen, out, err) != 0) return "to the main screen: " + err.str();
    game.Stop();
    return std::string();
  });
  ASSERT_EQ(made, 0);
  ASSERT_EQ(madeSaid, "");

  // The session runs once whole, counting its writes (each statement and each commit).
  auto play = [&](const std::string& data, int killAt) {
    return InChild([&, data, killAt] {
      fs::copy(baseline, data, fs::copy_options::recursive);
      boot::HeadlessGame game(Options(data, seed));
      if (!game.Start()) return "start: " + game.error();
      int writes = 0;
      PlayerPrefs::SetWriteHook([&] {
        if (++writes == killAt) raise(SIGKILL);
      });
      std::ostringstream out, err;
      const int status = game.RunScript(Session(), out, err);
      PlayerPrefs::SetWriteHook(nullptr);
      if (status != 0) return "session: " + err.str();
      game.Stop();
      return std::to_string(writes);
    });
  };
  auto [whole, counted] = play(dataDir + "/whole", 0);
  ASSERT_EQ(whole, 0) << counted;
  ASSERT_TRUE(!counted.empty() && std::isdigit(static_cast<unsigned char>(counted[0]))) << counted;
  const int writes = std::stoi(counted);
  std::cout << "the session writes " << writes << " times; killed at each" << std::endl;
  ASSERT_GT(writes, 30) << "the session writes";
  EXPECT_EQ(Broken(dataDir + "/whole"), "");

  int failures = 0;
  for (int n = 1; n <= writes && failures < 3; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
    const std::string data = dataDir + "/kill-" + std::to_string(n);
    auto [status, said] = play(data, n);
    EXPECT_EQ(status, 128 + SIGKILL) << said;
    const std::string why = Broken(data);
    EXPECT_EQ(why, "");
    failures += !why.empty();
    fs::remove_all(data);
  }
}

} // namespace
} // namespace headlesstest
