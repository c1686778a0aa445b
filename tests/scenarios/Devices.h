#pragma once
// Devices of one host account played through the driver as child processes, the turns they play (taps up a
// level, a red bag opened, a wish written with a text of its own as the turn's marker), and what a record
// must hold afterwards, read from a device's store file or from the cloud.
#include "Processes.h"

#include "config/Util.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

namespace scenario {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The levels of the tables the scenarios play: no level costs more than one turn's taps, so every turn gains
// a level and has a red bag to open. A fold of widths makes points carry across levels of different prices.
struct LevelBand {
  int first, last, clicks;
};
inline constexpr LevelBand kLevels[] = {{1, 3, 10}, {4, 6, 14}, {7, 99999, 16}};
inline constexpr int kTapsPerTurn = 17;

inline int ClicksFor(int level) {
  for (const auto& b : kLevels)
    if (level >= b.first && level <= b.last) return b.clicks;
  return kLevels[0].clicks;
}
// Every point a record holds, across its levels.
inline long PointsOf(int level, int count) {
  long points = count;
  for (int l = 1; l < level; ++l) points += ClicksFor(l);
  return points;
}

// The game's assets with two tables replaced: the levels above, and no video offers, whose sheets would
// take the taps of a turn. Everything else is linked to the real assets.
inline void MakeAssets(const fs::path& dir) {
  const fs::path real = BLESSING_ASSETS_DIR;
  fs::create_directories(dir / "Configs" / "Json");
  for (const auto& e : fs::directory_iterator(real))
    if (e.path().filename() != "Configs") fs::create_directory_symlink(e.path(), dir / e.path().filename());
  for (const auto& e : fs::directory_iterator(real / "Configs" / "Json"))
    if (e.path().filename() != "LevelConfig.json" && e.path().filename() != "AdConfig.json")
      fs::create_symlink(e.path(), dir / "Configs" / "Json" / e.path().filename());
  json levels = {{"info", json::array()}};
  int id = 0;
  for (const auto& b : kLevels)
    levels["info"].push_back({{"id", ++id},
                              {"LevelRange", std::to_string(b.first) + "," + std::to_string(b.last)},
                              {"ClickCnt", b.clicks},
                              {"DropID", 2}});
  std::ofstream(dir / "Configs" / "Json" / "LevelConfig.json") << levels.dump(1);
  json ads = json::parse(testsupport::ReadFile((real / "Configs" / "Json" / "AdConfig.json").string()));
  for (auto& row : ads["info"]) row["Ratio"] = 0;
  std::ofstream(dir / "Configs" / "Json" / "AdConfig.json") << ads.dump(1);
}

// What a record holds that the scenarios count: points across levels, red bags waiting, titles owned (one
// per red bag opened: these tables start no red-bag rain) and the wishes written.
struct Progress {
  int level = 0, count = 0, bags = 0, titles = 0;
  long points = 0;
  std::vector<std::string> wishes;

  // From the record's members or the store's keys (the five read here have the same names in both).
  static Progress From(const std::function<std::string(const char*)>& get) {
    Progress p;
    auto num = [&](const char* k) {
      int n = 0;
      return Util::TryParseInt(get(k), n) ? n : 0;
    };
    p.level = num("Level");
    p.count = num("BlessingCnt");
    p.bags = num("RedBag");
    for (const auto& [title, n] : Util::TryParseIntIntDictionary(get("HadTitle")).value) p.titles += n;
    p.points = PointsOf(p.level, p.count);
    p.wishes = Util::ParseStringListText(get("BlessingContents")).value_or(std::vector<std::string>{});
    return p;
  }
  static Progress OfRecord(const json& record) {
    return From([&](const char* k) {
      return record.contains(k) && record[k].is_string() ? record[k].get<std::string>() : std::string();
    });
  }
  // What breaks the record's own rules: red bags waiting and titles owned are the levels gained, and the
  // points of the level in progress stay below its price.
  std::string Faults() const {
    std::string why;
    if (level < 1) why += "no level; ";
    if (bags < 0 || bags + titles != level - 1)
      why += "red bags " + std::to_string(bags) + " + titles " + std::to_string(titles) + " != level " +
             std::to_string(level) + " - 1; ";
    if (count < 0 || count >= ClicksFor(level))
      why += "points " + std::to_string(count) + " outside level " + std::to_string(level) + "; ";
    return why;
  }
  int Times(const std::string& marker) const {
    int n = 0;
    for (const auto& w : wishes) n += w.find(marker) != std::string::npos;
    return n;
  }
};

// Every value of a device's store, read from a copy of its files (the device is left as it is).
inline std::map<std::string, std::string> ReadStore(const fs::path& dataDir) {
  std::map<std::string, std::string> values;
  const fs::path copy = dataDir.string() + ".read";
  fs::remove_all(copy);
  fs::create_directories(copy);
  for (const char* f : {"prefs.sqlite", "prefs.sqlite-wal"})
    if (fs::exists(dataDir / f)) fs::copy_file(dataDir / f, copy / f);
  sqlite3* db = nullptr;
  if (sqlite3_open((copy / "prefs.sqlite").c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, int_value, text_value FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        values[key ? key : ""] = text ? text : std::to_string(sqlite3_column_int64(st, 1));
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  fs::remove_all(copy);
  return values;
}

inline Progress StoreProgress(const std::map<std::string, std::string>& store) {
  return Progress::From([&](const char* k) {
    auto it = store.find(k);
    return it == store.end() ? std::string() : it->second;
  });
}

// The player's record as the service holds it, asked for with the account's token; none when there is none
// or the answer is no record.
inline std::optional<json> CloudRecord(std::uint16_t port, const std::string& token, std::string& said) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(5);
  c.set_read_timeout(30);
  auto r = c.Post("/v1/functions/getUserData", {{"Authorization", "Bearer " + token}}, R"({"content":"haha"})",
                  "application/json");
  if (!r) return std::nullopt;
  said = std::to_string(r->status) + " " + r->body;
  json j = json::parse(r->body, nullptr, false);
  if (r->status != 200 || !j.is_object() || !j.contains("data") || !j["data"].is_object()) return std::nullopt;
  return j["data"];
}

inline std::string AccountToken(const fs::path& account) {
  json j = json::parse(testsupport::ReadFile(account.string()), nullptr, false);
  return j.is_object() && j.contains("token") && j["token"].is_string() ? j["token"].get<std::string>() : "";
}

// ---------------------------------------------------------------- scripts

// The notice of progress another device made, when the sync brought some.
inline std::string CloseSyncNotice() { return "frames 2\ntap-if-shown TipsPanel.closeBtn\nframes 2\n"; }

// From the start to the main screen; `first` on a data directory that has never run (the notice is there,
// or with `maybe` may be), `offline` with the service out of reach from the first frame.
inline std::string StartScript(bool first, bool offline, bool maybe = false) {
  std::string s = offline ? "cloud down\n" : "";
  s += "frames 3\n";
  if (first) s += maybe ? "tap-if-shown Privacy/Frame/Buttons/agreeBtn\n" : "tap Privacy/Frame/Buttons/agreeBtn\n";
  s += "wait 0.5\ncloud wait\n";
  if (first) s += "host consent allow\n";
  // The notice may come over the ready notice or once it is closed.
  s += "tap-at 540 1500\nwait 0.1\ncloud wait\n" + CloseSyncNotice() + "tap ReadyPanel.closeBtn\n" + CloseSyncNotice() +
       "expect GamePanel shown\n";
  return s;
}

inline std::string PrintCounts(const std::string& mark) {
  return "echo " + mark + "\nstore Level\nstore BlessingCnt\nstore RedBag\nstore HadTitle\n";
}

// A turn of play: taps up at least a level, a red bag opened, a wish written with `marker` as its text. The
// wish to make is given through the store (a lit row earns one only now and then); it is written on the wish
// screen, as a player writes it.
inline std::string TurnScript(const std::string& marker) {
  std::string s = PrintCounts("turn-before " + marker);
  for (int i = 0; i < kTapsPerTurn; ++i) s += "tap GamePanel.goBtn\n";
  s += "tap GamePanel.redBag\nwait 1\ntap GetBlessNamePanel.closeBtn\nframes 2\n"
       "store-set Wish int 1\ntap GamePanel.wishBtn\nframes 2\ntype WishPanel.inputField " +
       marker + "\nkey enter\nframes 2\ntap WishPanel.closeBtn\nframes 2\n";
  s += PrintCounts("turn-after " + marker) + "store BlessingContents\necho turn-done " + marker + "\n";
  return s;
}

// The counts a script printed after the line `mark` (PrintCounts).
inline std::optional<Progress> PrintedCounts(const std::string& out, const std::string& mark) {
  const size_t at = out.find(mark + "\n");
  if (at == std::string::npos) return std::nullopt;
  std::istringstream lines(out.substr(at + mark.size() + 1));
  std::map<std::string, std::string> v;
  std::string line;
  for (int i = 0; i < 4 && std::getline(lines, line); ++i) {
    const size_t eq = line.find(" = ");
    if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 3);
  }
  if (v.size() < 4) return std::nullopt;
  return StoreProgress(v);
}

// The gains of one turn, from what its script printed.
struct TurnGain {
  bool done = false;
  long points = 0;
  int titles = 0;
  bool markerKept = false;
};
inline TurnGain GainOf(const std::string& out, const std::string& marker) {
  TurnGain g;
  auto before = PrintedCounts(out, "turn-before " + marker), after = PrintedCounts(out, "turn-after " + marker);
  g.done = before && after && out.find("turn-done " + marker) != std::string::npos;
  if (!g.done) return g;
  g.points = after->points - before->points;
  g.titles = after->titles - before->titles;
  const size_t wishes = out.find("BlessingContents = ", out.find("turn-after " + marker));
  g.markerKept = wishes != std::string::npos && out.find(marker, wishes) != std::string::npos;
  return g;
}

// ---------------------------------------------------------------- devices

class Device {
public:
  Device(fs::path root, std::string name, fs::path account, fs::path assets)
      : root_(std::move(root)), name_(std::move(name)), account_(std::move(account)), assets_(std::move(assets)) {}

  const std::string& Name() const { return name_; }
  fs::path DataDir() const { return root_ / name_; }
  bool HasRun() const { return runs_ > 0; }

  // Starts the game on `script`; `cloudUrl` empty: the shipped settings (the embedded service).
  void Launch(Process& p, const std::string& script, const std::string& cloudUrl, const Env& extra = {}) {
    const int run = ++runs_;
    const fs::path scriptFile = root_ / (name_ + "-" + std::to_string(run) + ".txt");
    std::ofstream(scriptFile) << script;
    Env env = {{"XDG_DATA_HOME", (root_ / "xdg-data").string()},
               {"XDG_CONFIG_HOME", (root_ / "xdg-config").string()},
               {"XDG_PICTURES_DIR", (root_ / "pictures").string()},
               {"SDL_VIDEODRIVER", "dummy"},
               {"SDL_AUDIODRIVER", "dummy"}};
    env["BLESSING_CLOUD_URL"] = cloudUrl.empty() ? std::nullopt : std::optional<std::string>(cloudUrl);
    for (auto& [k, v] : extra) env[k] = v;
    p.Spawn(BLESSING_PROGRAM,
            {"--platform", "host", "--headless", "--data-dir", DataDir().string(), "--host-account",
             account_.string(), "--assets", assets_.string(), "--seed", std::to_string(run * 7919 + name_[0]),
             "--script", scriptFile.string(), "--log-level", "info"},
            env, (root_ / (name_ + "-" + std::to_string(run))).string());
  }
  // Runs `script` to its end.
  Ending Run(const std::string& script, const std::string& cloudUrl, std::string& out, std::string& err,
             const Env& extra = {}) {
    Process p;
    Launch(p, script, cloudUrl, extra);
    Ending e = p.Wait(std::chrono::seconds(180));
    out = p.Out();
    err = p.Err();
    return e;
  }

private:
  fs::path root_;
  std::string name_;
  fs::path account_, assets_;
  int runs_ = 0;
};

// The lines of a child's log worth showing with a failure: warnings and errors, and the driver's own notes.
inline std::string Notable(const std::string& err) {
  std::istringstream lines(err);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.find("[info]") == std::string::npos && line.find("[debug]") == std::string::npos) kept += line + "\n";
  return kept.size() > 4000 ? kept.substr(kept.size() - 4000) : kept;
}

} // namespace scenario
