// A database made by the first schema keeps its players' records through the later migrations.
#include "CloudTestSupport.h"
#include "cloud/Schema.h"
#include "protocol/Answers.h"

namespace cloudtest {
namespace {

std::unique_ptr<cloud::SqlConnection> Open(const std::string& url) {
  if (url.rfind("sqlite:", 0) == 0) return cloud::OpenSqlite(url.substr(7));
  return cloud::OpenPostgres(url);
}

TEST(Migration, RecordsOfTheFirstSchemaAreServedAfterTheUpgrade) {
  TestDatabase db;
  std::string record = MakeRecord({{"Level", "12"}, {"RedBagWish", "3"}}).dump();
  {
    auto c = Open(db.Url());
    c->Execute(cloud::kMigrationTable);
    c->Execute(cloud::Migrations().at(0).script);
    c->Execute("INSERT INTO schema_migrations VALUES (1, 0)");
    // A player whose latest version is in the history, and one whose history was lost.
    for (int id : {1, 2})
      c->Execute("INSERT INTO accounts VALUES (" + std::to_string(id) + ", '" +
                 cloud::Sha256Hex(std::string(63, 'a') + std::to_string(id)) + "', 'n', '1', 'C" +
                 std::to_string(id) + "', '', 0)");
    c->Execute("INSERT INTO records VALUES (1, 4, '" + record + "', 0), (2, 7, '" + record + "', 0)");
    c->Execute("INSERT INTO record_history VALUES (1, 3, '{}', 0), (1, 4, '" + record + "', 0)");
  }
  cloud::ServerOptions o;
  o.listen = "127.0.0.1:0";
  o.database = db.Url();
  o.assetsDir = BLESSING_ASSETS_DIR;
  o.threads = 2;
  cloud::Server server(o);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  Client client(server.Port());
  for (int id : {1, 2}) {
    Player p{std::string(63, 'a') + std::to_string(id), "", "", ""};
    json got = json::parse(client.Record(p));
    EXPECT_EQ(got["data"], json::parse(record)) << id;
    EXPECT_EQ(got["version"], id == 1 ? 4 : 7) << id;
    // The next write builds on the kept version.
    auto r = client.Post("/v1/functions/setUserData", protocol::SetUserDataBody(record, true, id == 1 ? 4 : 7), p.token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
  }
}

}  // namespace
}  // namespace cloudtest
