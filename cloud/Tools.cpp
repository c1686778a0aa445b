/*
 * Implements two command-line operations on a player's stored records: listing the saved versions
 * and making an earlier one current. Each opens the storage with a single connection, finds the
 * account by its invite code and then calls the storage for the real work. Exceptions end inside
 * these functions as a message on err and status 1.
 */
#include "cloud/Tools.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cloud/Storage.h"

namespace cloud {
namespace {

std::optional<Account> FindPlayer(Storage& storage, const std::string& invite, std::ostream& err) {
  auto account = storage.AccountByInvite(invite);
  if (!account) err << "no player has the invite code " << invite << "\n";
  return account;
}

// Parsing with exceptions off turns bad JSON into a discarded value, which is not an object, so
// one damaged version cannot stop the listing. Members that are absent or not strings show as
// blank, so a numeric Level prints nothing.
std::string Summary(const std::string& data) {
  auto j = nlohmann::json::parse(data, nullptr, false);
  if (!j.is_object()) return "(unreadable)";
  auto get = [&](const char* k) { return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : ""; };
  return fmt::format("Level {} BlessingCnt {} RedBag {} RedBagWish {}", get("Level"), get("BlessingCnt"),
                     get("RedBag"), get("RedBagWish"));
}

}  // namespace

int PrintHistory(const ServerOptions& options, const std::string& invite, std::ostream& out, std::ostream& err) {
  try {
    auto storage = OpenStorage(DatabaseAddress(options), 1);
    auto account = FindPlayer(*storage, invite, err);
    if (!account) return 1;
    auto versions = storage->History(account->id);
    // A player without versions is not a failure: the loop prints nothing and the status is still
    // 0.
    if (versions.empty()) out << "no saved versions for " << invite << "\n";
    for (const auto& v : versions) {
      // Milliseconds are floored to whole seconds for printing: 1999 becomes 00:00:01 on
      // 1970-01-01.
      auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(v.savedAtMs));
      out << fmt::format("{:>4}  {:%Y-%m-%d %H:%M:%S} UTC  {}\n", v.version,
                         std::chrono::floor<std::chrono::seconds>(t), Summary(v.data));
    }
    return 0;
  } catch (const std::exception& e) {
    err << "cannot read the history: " << e.what() << "\n";
    return 1;
  }
}

int RestoreVersion(const ServerOptions& options, const std::string& invite, std::int64_t version, std::ostream& out,
                   std::ostream& err) {
  try {
    auto storage = OpenStorage(DatabaseAddress(options), 1);
    auto account = FindPlayer(*storage, invite, err);
    if (!account) return 1;
    // False means the storage no longer has, or never had, that version for this account.
    if (!storage->RestoreVersion(account->id, version)) {
      err << "version " << version << " of " << invite << " is not kept (see: history --player " << invite << ")\n";
      return 1;
    }
    out << "version " << version << " of " << invite << " is the player's record again\n";
    return 0;
  } catch (const std::exception& e) {
    err << "cannot restore: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace cloud
