// The operator's history tools over a player's saved versions.
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "CloudTestSupport.h"
#include "cloud/Tools.h"

namespace cloudtest {
namespace {

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class History : public CloudTest {};

// Saves go in through the service, while the tools are called in process on the same database, so
// the test also shows that both see one history.
TEST_F(History, KeepsTheLastTwentyVersionsAndPutsOneBack) {
  Player p = client->NewPlayer();
  // Each save makes one version, so version n holds Level n. Of 25 saves the five oldest drop out,
  // which leaves versions 6 to 25.
  for (int i = 1; i <= 25; ++i) {
    auto r = client->Post("/v1/functions/setUserData", MakeRecord({{"Level", std::to_string(i).c_str()}}).dump(), p.token);
    ASSERT_EQ(r->status, 200);
  }
  cloud::ServerOptions o;
  o.database = db.Url();
  std::ostringstream out, err;
  ASSERT_EQ(cloud::PrintHistory(o, p.inviteCode, out, err), 0) << err.str();
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 20u) << out.str();
  // Newest first. The spaces on both sides keep the number from matching inside a longer one.
  EXPECT_NE(lines.front().find("  25  "), std::string::npos) << lines.front();
  EXPECT_NE(lines.front().find("Level 25"), std::string::npos);
  EXPECT_NE(lines.back().find("Level 6"), std::string::npos) << lines.back();

  // The record is read back through the running service, which must see what the tool wrote.
  EXPECT_EQ(cloud::RestoreVersion(o, p.inviteCode, 10, out, err), 0) << err.str();
  EXPECT_EQ(json::parse(client->Record(p))["data"]["Level"], "10");
  std::ostringstream none;
  // Version 3 is among the dropped ones. A fresh error stream makes sure the message comes from
  // this call.
  EXPECT_EQ(cloud::RestoreVersion(o, p.inviteCode, 3, out, none), 1);
  EXPECT_NE(none.str().find("not kept"), std::string::npos);
  std::ostringstream unknown;
  EXPECT_EQ(cloud::PrintHistory(o, "NOBODY00", out, unknown), 1);
  EXPECT_NE(unknown.str().find("NOBODY00"), std::string::npos);
}

// The program's output and exit status for the arguments (paths of the test's own, without quotes).
std::pair<int, std::string> RunProgram(const std::string& args) {
  // The shell splits the arguments, and error output joins the normal output so that a failing
  // case can show it.
  std::string command = std::string(BLESSING_CLOUD_PROGRAM) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  // The exit status is known only here, after the output has been read to its end. A program ended
  // by a signal counts as -1.
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST_F(History, TheServiceFlagsGoBeforeOrAfterTheSubcommand) {
  Player p = client->NewPlayer();
  // Version 1 holds level 4 and version 2 holds level 5.
  for (const char* level : {"4", "5"}) {
    json record = MakeRecord({{"Level", level}, {"RedBagWish", level}});
    ASSERT_EQ(client->Post("/v1/functions/setUserData", record.dump(), p.token)->status, 200);
  }
  // The SQLite file is the data directory's default; PostgreSQL is named.
  std::string where = OnPostgres() ? "--database '" + db.Url() + "'" : "--data-dir " + db.Dir().string();
  std::string player = " --player " + p.inviteCode;
  struct Case {
    std::string args, shows;
  };
  // The order matters: the history cases come first, while the two saves are the whole history.
  const std::vector<Case> cases = {
      {"history" + player + " " + where, "Level 5"},
      {where + " history" + player, "Level 5"},
      {"--log-level warning history " + where + player, "Level 4"},
      {"restore-version" + player + " --version 1 " + where, "version 1 of " + p.inviteCode},
      {where + " restore-version --version 1" + player, "is the player's record again"},
  };
  for (const auto& c : cases) {
    auto [status, out] = RunProgram(c.args);
    EXPECT_EQ(status, 0) << c.args << ": " << out;
    EXPECT_NE(out.find(c.shows), std::string::npos) << c.args << ": " << out;
  }
  EXPECT_EQ(json::parse(client->Record(p))["data"]["Level"], "4");
  // The score follows the record put back.
  json rows = json::parse(client->Get("/v1/friends/ranking?key=score", p.token)->body)["data"];
  // at() throws on an empty ranking, so a missing row fails the test.
  EXPECT_EQ(rows.at(0)["value"], "4");
}

}  // namespace
}  // namespace cloudtest
