// Player store timings: one integer set, one text set and one integer get, against a plain prepared SQLite
// upsert on a second file with the same pragmas, measured in the same run and interleaved with the store's
// sets so both see the same disk. Prints median, p99 and max in microseconds.
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"

#include "RawStore.h"
#include "Timing.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using benchtime::Clock;
using benchtime::Micros;
using benchtime::Stats;
using benchtime::Summarise;
constexpr int kOps = 10000;
constexpr int kKeys = 1000; // first a round of inserts, then updates of the same keys, as a game does

void Print(const char* name, const Stats& s) {
  std::printf("%-36s median %8.2f us   p99 %8.2f us   max %9.2f us\n", name, s.median, s.p99, s.max);
}

} // namespace

int main() {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/bench-prefs-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  engine::Debug::SetLevel(engine::LogLevel::Warning);
  std::string error;
  if (!engine::PlayerPrefs::Open(dir + "/store", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  fs::create_directories(dir + "/raw");
  benchtime::RawStore raw(dir + "/raw/raw.sqlite", false);
  benchtime::RawStore rawAuto(dir + "/raw/raw-auto.sqlite", true);

  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i)
    keys.push_back("BenchKey" + std::to_string(i));
  auto key = [&keys](int i) -> const std::string& { return keys[static_cast<size_t>(i % kKeys)]; };
  const std::string text = "1,2|3,4|5,6|7,8|9,10|11,12|13,14|15,16|17,18|19,20|21,22|23,24|25,26";

  // Warm the page cache and the statements.
  for (int i = 0; i < 500; ++i) {
    engine::PlayerPrefs::SetInt("Warm" + std::to_string(i % 50), i);
    raw.Set("Warm" + std::to_string(i % 50), i);
  }

  std::vector<double> setInt, setText, getInt, rawSet, rawText, rawAutoSet;
  setInt.reserve(kOps);
  long long sink = 0;
  for (int i = 0; i < kOps; ++i) {
    const std::string& k = key(i);
    auto t0 = Clock::now();
    engine::PlayerPrefs::SetInt(k, i);
    auto t1 = Clock::now();
    raw.Set(k, i);
    auto t2 = Clock::now();
    rawAuto.Set(k, i);
    auto t3 = Clock::now();
    setInt.push_back(Micros(t0, t1));
    rawSet.push_back(Micros(t1, t2));
    rawAutoSet.push_back(Micros(t2, t3));
    if (i % 600 == 599) engine::PlayerPrefs::Idle(); // the frame loop's quiet moments
  }
  for (int i = 0; i < kOps; ++i) {
    const std::string& k = key(i);
    // A new text every time: a set of the text a key already holds writes nothing.
    const std::string value = text + "|" + std::to_string(i) + ",0";
    auto t0 = Clock::now();
    engine::PlayerPrefs::SetString(k, value);
    auto t1 = Clock::now();
    raw.SetText(k, value);
    auto t2 = Clock::now();
    setText.push_back(Micros(t0, t1));
    rawText.push_back(Micros(t1, t2));
    if (i % 600 == 599) engine::PlayerPrefs::Idle();
  }
  for (int i = 0; i < kKeys; ++i)
    engine::PlayerPrefs::SetInt(key(i), i);
  for (int i = 0; i < kOps; ++i) {
    const std::string& k = key(i * 7919);
    auto t0 = Clock::now();
    sink += engine::PlayerPrefs::GetInt(k, -1);
    auto t1 = Clock::now();
    getInt.push_back(Micros(t0, t1));
  }
  auto f0 = Clock::now();
  engine::PlayerPrefs::Flush();
  auto f1 = Clock::now();

  const Stats si = Summarise(setInt), st = Summarise(setText), gi = Summarise(getInt), rs = Summarise(rawSet),
              rt = Summarise(rawText), ra = Summarise(rawAutoSet);
  std::printf("%d operations each, %d keys\n", kOps, kKeys);
  Print("PlayerPrefs::SetInt", si);
  Print("PlayerPrefs::SetString", st);
  Print("PlayerPrefs::GetInt", gi);
  Print("raw int upsert (same pragmas)", rs);
  Print("raw text upsert (same pragmas)", rt);
  Print("raw upsert (autocheckpoint 1000)", ra);
  std::printf("ratio SetInt/raw      median %.2fx   p99 %.2fx   max %.2fx\n", si.median / rs.median, si.p99 / rs.p99,
              si.max / rs.max);
  std::printf("ratio SetString/raw   median %.2fx   p99 %.2fx   max %.2fx\n", st.median / rt.median, st.p99 / rt.p99,
              st.max / rt.max);
  std::printf("Flush (full checkpoint and sync): %.2f ms\n", Micros(f0, f1) / 1000);
  const bool ok = si.median <= 1.5 * rs.median && st.median <= 1.5 * rt.median && gi.median <= 3.0 && si.max <= 2000 &&
                  st.max <= 2000;
  std::printf("targets (set median <= 1.5x raw, get median <= 3 us, set max <= 2 ms): %s\n", ok ? "met" : "MISSED");
  engine::PlayerPrefs::Close();

  // What the checks at open cost: open and close of a player's store, against each check alone, for
  // the store a player has (the 19 values) and one with a thousand wishes in its wish list.
  for (int wishes : {0, 1000}) {
    const std::string store = dir + "/open-" + std::to_string(wishes);
    engine::PlayerPrefs::Open(store);
    for (int i = 0; i < 19; ++i) engine::PlayerPrefs::SetInt("Key" + std::to_string(i), i);
    std::string list;
    for (int i = 0; i < wishes; ++i) list += (i ? "|" : "") + std::string("愿望：全家平安喜乐，万事如意") + std::to_string(i);
    if (wishes) engine::PlayerPrefs::SetString("BlessingContents", list);
    engine::PlayerPrefs::Close();
    std::vector<double> opens;
    for (int i = 0; i < 200; ++i) {
      auto t0 = Clock::now();
      engine::PlayerPrefs::Open(store);
      engine::PlayerPrefs::Close();
      auto t1 = Clock::now();
      opens.push_back(Micros(t0, t1));
    }
    // The checks at open one by one, and the full integrity check the open does not run, on the same file.
    sqlite3* db = nullptr;
    sqlite3_open((store + "/prefs.sqlite").c_str(), &db);
    auto time = [db](const char* sql) {
      std::vector<double> t;
      for (int i = 0; i < 200; ++i) {
        auto t0 = Clock::now();
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        t.push_back(Micros(t0, Clock::now()));
      }
      return Summarise(t);
    };
    const Stats quick = time("PRAGMA quick_check");
    const Stats types = time("SELECT key FROM prefs WHERE typeof(key) <> 'text' OR typeof(int_value) NOT IN "
                             "('integer', 'null') OR typeof(text_value) NOT IN ('text', 'null') LIMIT 3");
    const Stats full = time("PRAGMA integrity_check");
    sqlite3_close(db);
    std::error_code sizeError;
    std::printf("store of %7ju bytes: open+close median %8.1f us; quick check median %6.1f us (p99 %6.1f), type "
                "check %6.1f us (p99 %6.1f), full integrity check %6.1f us (p99 %6.1f)\n",
                static_cast<uintmax_t>(fs::file_size(store + "/prefs.sqlite", sizeError)), Summarise(opens).median,
                quick.median, quick.p99, types.median, types.p99, full.median, full.p99);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return sink == 42 ? 2 : 0;
}
