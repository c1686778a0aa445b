// The operator's history tools over a player's saved versions.
#include <sstream>

#include "CloudTestSupport.h"
#include "cloud/Tools.h"

namespace cloudtest {
namespace {

class History : public CloudTest {};

TEST_F(History, KeepsTheLastTwentyVersionsAndPutsOneBack) {
  Player p = client->NewPlayer();
  // Version i holds Level i, so the two numbers can be checked against each other. After 25 saves
  // with twenty kept, versions 6 to 25 remain.
  for (int i = 1; i <= 25; ++i) {
    auto r = client->Post("/v1/functions/setUserData", MakeRecord({{"Level", std::to_string(i).c_str()}}).dump(), p.token);
    ASSERT_EQ(r->status, 200);
  }
  cloud::ServerOptions o;
  // The tools work on the database directly while the server is still running on it.
  o.database = db.Url();
  std::ostringstream out, err;
  ASSERT_EQ(cloud::PrintHistory(o, p.inviteCode, out, err), 0) << err.str();
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 20u) << out.str();
  // The newest version is printed first. The blanks around 25 match the version column and not the
  // "Level 25" text.
  EXPECT_NE(lines.front().find("  25  "), std::string::npos) << lines.front();
  EXPECT_NE(lines.front().find("Level 25"), std::string::npos);
  EXPECT_NE(lines.back().find("Level 6"), std::string::npos) << lines.back();

  EXPECT_EQ(cloud::RestoreVersion(o, p.inviteCode, 10, out, err), 0) << err.str();
  // Read through the running server, so a restored version must be visible without a restart.
  EXPECT_EQ(json::parse(client->Record(p))["data"]["Level"], "10");
  std::ostringstream none;
  // Version 3 fell out of the twenty kept; the tool returns 1 and explains itself on the error
  // stream.
  EXPECT_EQ(cloud::RestoreVersion(o, p.inviteCode, 3, out, none), 1);
  EXPECT_NE(none.str().find("not kept"), std::string::npos);
  std::ostringstream unknown;
  EXPECT_EQ(cloud::PrintHistory(o, "NOBODY00", out, unknown), 1);
  EXPECT_NE(unknown.str().find("NOBODY00"), std::string::npos);
}

}  // namespace
}  // namespace cloudtest
