// The sync killed at every write of the game's store, and at every write of the service's: device A comes
// back from an offline turn to a cloud that B has moved on; its start (restore, merge, upload), a turn and
// its hide are killed with SIGKILL just before its Nth write to prefs.sqlite, or the service's to cloud.db
// (a preloaded library counts them). After each kill B plays a turn, then A and B sync: every wish, point
// and title played and kept must be on both devices and in the cloud, none twice. A third test kills a new
// device's first start, which restores the cloud's record, at every write of its store. Each reports its
// kills and losses.
// BLESSING_SYNC_KILLS sets the kill points per test (default 16, 6 in a sanitizer build, spread over the
// writes; "all" kills at every write).
#include "Devices.h"

#include <cstdlib>
#include <iostream>

namespace scenario {
namespace {

// The kill points to try among `writes` writes: evenly spread, or every one.
std::vector<long> KillPoints(long writes) {
  const char* wanted = std::getenv("BLESSING_SYNC_KILLS");
#ifdef __SANITIZE_ADDRESS__
  long n = 6; // each child runs several times slower under the sanitizers
#else
  long n = 16;
#endif
  if (wanted && std::string(wanted) == "all") n = writes;
  else if (wanted) n = std::max(1L, std::atol(wanted));
  std::vector<long> points;
  for (long i = 0; i < std::min(n, writes); ++i) {
    const long at = n >= writes ? i + 1 : 1 + i * (writes - 1) / std::max(1L, n - 1);
    if (points.empty() || points.back() != at) points.push_back(at);
  }
  return points;
}

Env KillEnv(const std::string& file, long at, const fs::path& countFile) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"LD_PRELOAD", BLESSING_KILL_AT_WRITE},
          {"BLESSING_KILL_FILE", file},
          {"BLESSING_KILL_AT_WRITE", std::to_string(at)},
          {"BLESSING_KILL_COUNT_FILE", countFile.string()},
          // A sanitizer build wants its runtime first; the preloaded library comes before it.
          {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
}

enum class Target { GameStore, ServiceStore, FreshRestore };

class SyncKill : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sync-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    MakeAssets(root / "assets");
    fs::create_directories(root / "account");
    account = root / "account" / "account.json";
    database = "sqlite:" + (root / "cloud" / "cloud.db").string();
    for (const char* name : {"A", "B"}) devices.emplace_back(root, name, account, root / "assets");
    ASSERT_TRUE(service.Start(database, (root / "cloud").string())) << service.Log();
    // Both devices have played online once: the account and a record exist.
    for (int d : {0, 1}) {
      Turn(d, false);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  void TearDown() override {
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(root, ec);
    else std::cout << "the devices and logs are kept in " << root << std::endl;
  }

  Device& Dev(int d) { return devices[static_cast<size_t>(d)]; }

  // Markers of one width, so that none is a part of another.
  std::string NextMarker() const { return "吉祥s" + std::to_string(markers.size() + 1000); }

  void Turn(int d, bool offline) {
    const std::string marker = NextMarker();
    std::string out, err;
    const Ending e = Dev(d).Run(StartScript(!Dev(d).HasRun(), offline) + TurnScript(marker) + "host hide\ncloud wait\n",
                                service.Url(), out, err);
    ASSERT_EQ(e.status, 0) << Said(e) << out << Notable(err);
    const TurnGain g = GainOf(out, marker);
    ASSERT_TRUE(g.done && g.markerKept) << out << Notable(err);
    markers.push_back(marker);
    points += g.points;
    titles += g.titles;
  }
  Ending Sync(int d, std::string& out, std::string& err) {
    return Dev(d).Run(StartScript(false, false) + "host hide\ncloud wait\n", service.Url(), out, err);
  }

  // What a record lacks or counts twice: one loss per wish not held once, one for points short or titles
  // not as played.
  int Losses(const Progress& p, const std::string& where) {
    int lost = 0;
    for (const auto& m : markers) lost += p.Times(m) != 1;
    lost += p.points < points || p.titles != titles;
    const std::string faults = p.Faults();
    EXPECT_EQ(faults, "") << where;
    EXPECT_EQ(lost, 0) << where << ": points " << p.points << " of " << points << ", titles " << p.titles << " of "
                       << titles << ", wishes " << p.wishes.size() << " of " << markers.size();
    return lost;
  }

  // What the devices and the cloud must hold after a round, checked; answers the losses.
  int LossesOn(const std::vector<int>& on) {
    int lost = 0;
    for (int d : on) lost += Losses(StoreProgress(ReadStore(Dev(d).DataDir())), "device " + Dev(d).Name());
    std::string said;
    const auto record = CloudRecord(service.Port(), AccountToken(account), said);
    EXPECT_TRUE(record) << said;
    return lost + (record ? Losses(Progress::OfRecord(*record), "the cloud") : 1);
  }

  // Runs `script` on device `d` with the kill at write `at` of `target`'s store; answers whether it came.
  bool KilledRun(Target target, int d, const std::string& script, long at, std::string& out, long* counted) {
    const fs::path countFile = root / "writes.txt";
    fs::remove(countFile);
    const Env env = KillEnv(target == Target::ServiceStore ? "cloud.db" : "prefs.sqlite", at, countFile);
    bool killed = false;
    std::string err;
    if (target == Target::ServiceStore) {
      service.Stop();
      const bool up = service.Start(database, (root / "cloud").string(), env);
      killed = !up;
      if (up) {
        Dev(d).Run(script, service.Url(), out, err);
        service.Stop(); // a service that ended by itself (killed) has its count unwritten
        killed = !fs::exists(countFile);
      }
      EXPECT_TRUE(service.Start(database, (root / "cloud").string())) << "the service does not start again\n"
                                                                       << service.Log();
    } else {
      const Ending e = Dev(d).Run(script, service.Url(), out, err, env);
      killed = e.signal == SIGKILL;
      EXPECT_TRUE(killed || e.status == 0) << Said(e) << out << Notable(err);
    }
    if (counted) *counted = std::atol(testsupport::ReadFile(countFile.string()).c_str());
    return killed;
  }

  // One round, its kill at write `at` of the target's store; answers whether the kill came, adds the losses.
  //   GameStore, ServiceStore: A plays offline, B online; then A's start (its merge, its upload), a turn and
  //     its hide are killed; B plays online, then A and B sync whole.
  //   FreshRestore: B plays online; the first start of a new device, which takes the cloud's record, is
  //     killed; then it starts again.
  bool Round(Target target, long at, int& lost, long* counted = nullptr) {
    if (target != Target::FreshRestore) Turn(0, true);
    Turn(1, false);
    if (HasFatalFailure()) return false;
    std::string out, err;
    if (target == Target::FreshRestore) {
      const int d = static_cast<int>(devices.size());
      devices.emplace_back(root, "C" + std::to_string(d), account, root / "assets");
      const bool killed = KilledRun(target, d, StartScript(true, false) + "host hide\ncloud wait\n", at, out, counted);
      // The notice may still be there, if the kill came before it was agreed to.
      const Ending e = Dev(d).Run(StartScript(true, false, true) + "host hide\ncloud wait\n", service.Url(), out, err);
      EXPECT_EQ(e.status, 0) << Said(e) << "the new device after the kill at write " << at << "\n" << out << Notable(err);
      lost += LossesOn({d});
      fs::remove_all(Dev(d).DataDir());
      return killed;
    }
    const std::string marker = NextMarker();
    const bool killed = KilledRun(target, 0, StartScript(false, false) + TurnScript(marker) + "host hide\ncloud wait\n",
                                  at, out, counted);
    // What the killed run played and kept: from the counts it printed before its turn to its store now.
    if (const auto before = PrintedCounts(out, "turn-before " + marker)) {
      const Progress kept = StoreProgress(ReadStore(Dev(0).DataDir()));
      points += kept.points - before->points;
      titles += kept.titles - before->titles;
      if (kept.Times(marker) > 0) markers.push_back(marker);
    }
    // B moves the cloud on before A is back: A must tell its own write from B's.
    Turn(1, false);
    for (int d : {0, 1}) {
      const Ending e = Sync(d, out, err);
      EXPECT_EQ(e.status, 0) << Said(e) << Dev(d).Name() << " after the kill at write " << at << "\n" << out << Notable(err);
    }
    lost += LossesOn({0, 1});
    return killed;
  }

  // Counts the writes of one round, then kills at the chosen points.
  void Torture(Target target) {
    int lost = 0, kills = 0, tried = 0;
    long writes = 0;
    Round(target, 0, lost, &writes);
    ASSERT_GT(writes, 0) << "no writes counted";
    for (long n : KillPoints(writes)) {
      SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
      kills += Round(target, n, lost);
      ++tried;
      if (HasFatalFailure() || lost > 3) break;
    }
    const char* what = target == Target::ServiceStore ? "the service's store (cloud.db), A's sync"
                       : target == Target::GameStore  ? "the game's store (prefs.sqlite), A's sync"
                                                      : "the game's store (prefs.sqlite), a new device's restore";
    std::cout << "kills at writes of " << what << ": " << writes << " writes in the first run, " << kills
              << " kills in " << tried << " rounds, " << lost << " losses" << std::endl;
    RecordProperty("kills", kills);
    RecordProperty("losses", lost);
    EXPECT_EQ(lost, 0);
    EXPECT_GT(kills, 0);
  }

  fs::path root, account;
  std::string database;
  Service service;
  std::vector<Device> devices;
  std::vector<std::string> markers;
  long points = 0;
  int titles = 0;
};

TEST_F(SyncKill, AKillAtAnyWriteOfTheGamesStoreLosesNothing) { Torture(Target::GameStore); }

TEST_F(SyncKill, AKillAtAnyWriteOfTheServicesStoreLosesNothing) { Torture(Target::ServiceStore); }

TEST_F(SyncKill, AKillAtAnyWriteOfANewDevicesRestoreLosesNothing) { Torture(Target::FreshRestore); }

} // namespace
} // namespace scenario
