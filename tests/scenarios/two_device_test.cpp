// Two devices of one host account play in the orders of the table below against a real blessing-cloud (one
// process on SQLite; two instances, one per device, on PostgreSQL), each turn writing a wish of its own as a
// marker. After every order all three (both devices, the cloud) hold every marker once, every point and
// every title played, a record whose red bags and titles match its levels, and no backup holds what the
// player no longer has. A last test plays two data directories with the shipped settings: the service the
// game embeds, shared by two games running at once.
#include "Devices.h"
#include "Proxy.h"

#include "tests/cloud/CloudTestSupport.h"

namespace scenario {
namespace {

// One turn of a play order: the device (A or B) and how it goes.
//   A   online: the start's sync, a turn, a hide
//   A-  offline from the first frame to the end
//   A~  offline from the first frame; back before the hide
//   A0  the service not started yet (every connection refused)
//   A!  killed after its turn, before any hide
//   A^  its hide's upload stored by the service, the answer held back; a second turn; killed
//   A$  its upload answered with an HTML page and status 200 (the quit's hide, no other)
//   A%  its start's restore answered with an HTML page and status 200
//   A+B both at once, online: their writes meet at the service
struct Order {
  const char* name;
  const char* turns;
};

const Order kOrders[] = {
    {"OpenedOfflineThenOnline", "A B- B"},
    {"OfflineStartBackBeforeItsHide", "A B A B~ A"},
    {"OpenedBeforeTheServiceStarted", "A B0 B0 A B"},
    {"BothOfflineBackInTheOrderTheyLeft", "A B A- B- A B"},
    {"BothOfflineBackInTheOtherOrder", "A B A- B- B A"},
    {"KilledMidPlayWhileTheOtherPlays", "A B A! B B A"},
    {"KilledAfterTheServiceStoredItsUpload", "A B A^ B A"},
    {"ASecondRestoreOverABackup", "A B A- B A A- B A"},
    {"HtmlPageAnswersTheUpload", "A B A$ B A"},
    {"HtmlPageAnswersTheRestore", "A B A B% A"},
    {"BothPlayingAtOnce", "A B A+B A+B A"},
};

void PrintTo(const Order& o, std::ostream* os) { *os << o.turns; }

constexpr int kBoth = 2;

struct Step {
  int device; // 0 A, 1 B, kBoth
  char how;
};

std::vector<Step> Parse(const char* turns) {
  std::vector<Step> steps;
  std::istringstream words(turns);
  std::string w;
  while (words >> w) steps.push_back({w == "A+B" ? kBoth : w[0] - 'A', w.size() > 1 && w != "A+B" ? w[1] : ' '});
  return steps;
}

// Two devices of one account, the services they reach and what their turns played.
class TwoDeviceWorld {
public:
  explicit TwoDeviceWorld(const std::string& tag) {
    char tmpl[] = "/tmp/two-device-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    root = tmpl;
    MakeAssets(root / "assets");
    fs::create_directories(root / "account");
    fs::permissions(root / "account", fs::perms::owner_all);
    account = root / "account" / "account.json";
    for (const char* name : {"A", "B"}) devices.emplace_back(root, name, account, root / "assets");
    tag_ = tag;
  }
  ~TwoDeviceWorld() {
    for (auto& p : proxies) p->Stop();
    services.clear();
    std::error_code ec;
    if (!::testing::Test::HasFailure()) fs::remove_all(root, ec);
  }

  // One service on SQLite, or two instances of one on the PostgreSQL database `pg`.
  void StartServices(const std::string& database, int instances) {
    fs::create_directories(root / "cloud");
    for (int i = 0; i < instances; ++i) {
      services.push_back(std::make_unique<Service>());
      ASSERT_TRUE(services.back()->Start(database, (root / "cloud").string())) << services.back()->Log();
    }
    ASSERT_TRUE(services.size() < 2 || services[0]->Port() != services[1]->Port());
    for (int d = 0; d < 2; ++d) {
      proxies.push_back(std::make_unique<Proxy>());
      ASSERT_TRUE(proxies.back()->Start(services[static_cast<size_t>(d) % services.size()]->Port()));
    }
  }

  // The wish text of the next turn (or of the one after it).
  std::string Marker(size_t ahead = 0) const { return "平安" + tag_ + std::to_string(markers.size() + ahead + 1000); }

  // One turn of `device` as `how` says (see the table's legend); the cloud reached through its proxy, or
  // the embedded service when `embedded`.
  void Play(int device, char how, bool embedded = false) {
    Device& d = devices[static_cast<size_t>(device)];
    Proxy* proxy = embedded ? nullptr : proxies[static_cast<size_t>(device)].get();
    const std::string url = proxy ? proxy->Url() : std::string();
    const std::string marker = Marker();
    const std::string trace = d.Name() + std::string(1, how) + " (" + marker + ")";
    SCOPED_TRACE(trace);
    std::string script = StartScript(!d.HasRun(), how == '-' || how == '~') + TurnScript(marker);
    const std::uint16_t upstream = services.empty() ? 0 : services[static_cast<size_t>(device) % services.size()]->Port();
    if (how == '0') proxy->SetUpstream(0);
    if (how == '$') proxy->HtmlOnce("setUserData", marker);
    if (how == '%') {
      proxy->HtmlOnce("getUserData", "");
      // Past the first retry of the restore, before the turn.
      script = StartScript(!d.HasRun(), false) + "wait 6\ncloud wait\nhost hide\nhost show\ncloud wait\n" +
               CloseSyncNotice() + TurnScript(marker);
    }
    if (how == '~') script += "cloud up\n";

    // The second turn of A^, played while its upload is stored but unanswered.
    const std::string after = how == '^' ? Marker(1) : std::string();
    Process p;
    std::string out, err;
    if (how == '!' || how == '^') {
      if (how == '^') {
        proxy->HoldOnce("setUserData", marker);
        script += "host hide\nhost show\n" + TurnScript(after);
      }
      script += "echo ready\nwait 3600\n";
      d.Launch(p, script, url);
      const bool ended = p.WaitFor("ready\n", std::chrono::seconds(120));
      const bool held = how != '^' || proxy->WaitHeld(std::chrono::seconds(60));
      const Ending e = p.Kill();
      proxy->Release();
      out = p.Out();
      err = p.Err();
      ASSERT_TRUE(ended && held) << (held ? "the turns did not end" : "the upload of the turn never reached the service")
                                 << "\n" << out << Notable(err);
      EXPECT_EQ(e.signal, SIGKILL);
    } else {
      if (how != '$') script += "host hide\ncloud wait\n";
      const Ending e = d.Run(script, url, out, err);
      ASSERT_EQ(e.status, 0) << Said(e) << out << Notable(err);
    }
    if (how == '0') proxy->SetUpstream(upstream);
    if (how == '$') {
      EXPECT_EQ(proxy->HtmlAnswered(), 1) << "the turn's upload never came";
    }
    for (const std::string& m : {marker, after}) {
      if (m.empty()) continue;
      const TurnGain g = GainOf(out, m);
      ASSERT_TRUE(g.done && g.markerKept) << "the turn did not play whole\n" << out << Notable(err);
      ASSERT_GE(g.points, kTapsPerTurn) << out;
      markers.push_back(m);
      points += g.points;
      titles += g.titles;
    }
  }

  // A turn on each device, both games running at once.
  void PlayTogether(bool embedded = false) {
    Process p[2];
    const std::string marker[2] = {Marker(0), Marker(1)};
    for (size_t d = 0; d < 2; ++d)
      devices[d].Launch(p[d], StartScript(!devices[d].HasRun(), false) + TurnScript(marker[d]) + "host hide\ncloud wait\n",
                        embedded ? std::string() : proxies[d]->Url());
    for (size_t d = 0; d < 2; ++d) {
      SCOPED_TRACE(devices[d].Name() + "+ (" + marker[d] + ")");
      const Ending e = p[d].Wait(std::chrono::seconds(180));
      ASSERT_EQ(e.status, 0) << Said(e) << p[d].Out() << Notable(p[d].Err());
      const TurnGain g = GainOf(p[d].Out(), marker[d]);
      ASSERT_TRUE(g.done && g.markerKept) << "the turn did not play whole\n" << p[d].Out() << Notable(p[d].Err());
      markers.push_back(marker[d]);
      points += g.points;
      titles += g.titles;
    }
  }

  // The start's sync and a hide, nothing played.
  void Sync(int device, bool embedded = false) {
    Device& d = devices[static_cast<size_t>(device)];
    std::string out, err;
    const Ending e = d.Run(StartScript(!d.HasRun(), false) + "host hide\ncloud wait\nhost show\ncloud wait\n",
                           embedded ? std::string() : proxies[static_cast<size_t>(device)]->Url(), out, err);
    ASSERT_EQ(e.status, 0) << Said(e) << d.Name() << " sync\n" << out << Notable(err);
  }

  // Everything played, in one record: checked on both devices and in the cloud.
  void Check(const std::string& where, const Progress& p) const {
    SCOPED_TRACE(where);
    EXPECT_EQ(p.Faults(), "");
    // A merge may give levels beyond the points (every level either side gained stays gained), never fewer
    // points than were played; titles and wishes count exactly, so nothing counts twice.
    EXPECT_GE(p.points, points) << "points played " << points << ", held " << p.points << " (level " << p.level
                                << ", " << p.count << ")";
    EXPECT_EQ(p.titles, titles) << "titles of the red bags opened";
    EXPECT_EQ(p.wishes.size(), markers.size());
    for (const auto& m : markers) EXPECT_EQ(p.Times(m), 1) << "the wish " << m;
  }
  // A device's store: its record as Check wants it, and every backup in it holds nothing the record lacks.
  void CheckDevice(const Device& d) const {
    const auto store = ReadStore(d.DataDir());
    const Progress live = StoreProgress(store);
    Check("device " + d.Name(), live);
    for (const auto& [key, value] : store) {
      if (key == "BlessingContents") continue;
      for (const auto& m : markers) {
        if (value.find(m) == std::string::npos) continue;
        EXPECT_GE(live.Times(m), 1) << "the wish " << m << " is in \"" << key << "\" of " << d.Name() << " only";
      }
      json j = json::parse(value, nullptr, false);
      std::vector<const json*> records;
      std::function<void(const json&)> walk = [&](const json& v) {
        if (v.is_object() && v.contains("Level") && v.contains("BlessingContents")) records.push_back(&v);
        if (v.is_structured())
          for (const auto& c : v) walk(c);
      };
      walk(j);
      for (const json* r : records) {
        const Progress kept = Progress::OfRecord(*r);
        EXPECT_LE(kept.points, live.points) << "\"" << key << "\" of " << d.Name() << " holds points the record lacks";
        EXPECT_LE(kept.titles, live.titles) << "\"" << key << "\" of " << d.Name() << " holds titles the record lacks";
      }
    }
  }
  void CheckCloud(std::uint16_t port) const {
    std::string said;
    const auto record = CloudRecord(port, AccountToken(account), said);
    ASSERT_TRUE(record) << "the cloud holds no record: " << said;
    Check("the cloud", Progress::OfRecord(*record));
  }
  // The devices sync in turn until both have seen everything; then every check.
  void SyncAndCheck(bool embedded = false) {
    for (int d : {0, 1, 0}) {
      Sync(d, embedded);
      if (::testing::Test::HasFatalFailure()) return;
    }
    for (const auto& d : devices) CheckDevice(d);
    if (!services.empty()) CheckCloud(services.back()->Port());
  }

  fs::path root, account;
  std::vector<Device> devices;
  std::vector<std::unique_ptr<Service>> services;
  std::vector<std::unique_ptr<Proxy>> proxies;
  std::vector<std::string> markers;
  long points = 0;
  int titles = 0;

private:
  std::string tag_;
};

class TwoDevices : public ::testing::TestWithParam<Order> {};

TEST_P(TwoDevices, EveryMarkerPointAndTitleReachesBothDevicesAndTheCloud) {
  TwoDeviceWorld world("k");
  std::unique_ptr<cloudtest::TestDatabase> pg;
  if (cloudtest::OnPostgres()) {
    pg = std::make_unique<cloudtest::TestDatabase>();
    world.StartServices(pg->Url(), 2);
  } else {
    world.StartServices("sqlite:" + (world.root / "cloud" / "cloud.db").string(), 1);
  }
  ASSERT_FALSE(HasFatalFailure());
  for (const Step& s : Parse(GetParam().turns)) {
    if (s.device == kBoth) world.PlayTogether();
    else world.Play(s.device, s.how);
    ASSERT_FALSE(HasFatalFailure()) << "order " << GetParam().turns;
  }
  world.SyncAndCheck();
  if (HasFailure()) std::cout << "the devices and logs are kept in " << world.root << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoDevices, ::testing::ValuesIn(kOrders),
                         [](const auto& row) { return std::string(row.param.name); });

// The shipped settings: no service of our own, two data directories of one account file. The service the
// game embeds keeps its database beside the account, so both directories are devices of the one player.
TEST(ShippedSettings, TwoDataDirectoriesOfOneAccountAreOnePlayer) {
  TwoDeviceWorld world("e");
  for (const Step& s : Parse("A B A+B A- B A+B")) {
    if (s.device == kBoth) world.PlayTogether(true);
    else world.Play(s.device, s.how, true);
    ASSERT_FALSE(HasFatalFailure());
  }
  const std::string token = AccountToken(world.account);
  world.SyncAndCheck(true);
  EXPECT_EQ(AccountToken(world.account), token) << "the account file was replaced";
  // The cloud as the embedded service left it: a service of our own over the database beside the account.
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(world.account.parent_path()))
    if (e.path().extension() == ".db") found.push_back(e.path());
  ASSERT_EQ(found.size(), 1u) << "no cloud database beside the account file " << world.account;
  Service service;
  ASSERT_TRUE(service.Start("sqlite:" + found[0].string(), (world.root / "cloud-check").string()))
      << service.Log();
  world.CheckCloud(service.Port());
}

} // namespace
} // namespace scenario
