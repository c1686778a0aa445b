#pragma once
// The host account of the player: the player token of the cloud service, the nickname, the avatar address,
// the invite code and whether the player allowed the game to read the user info. It lives outside the
// game's data ($XDG_CONFIG_HOME/blessing-host/account.json, or a file named on the command line), so a new
// data directory is a new device of the same player. The file is the player's secret: mode 0600, and the
// token is never logged.
#include <optional>
#include <string>

namespace host {

struct HostAccount {
  std::string token;
  std::string nickname;
  std::string avatarUrl;
  std::string inviteCode;
  bool consent = false;

  bool valid() const { return !token.empty(); }

  // $XDG_CONFIG_HOME/blessing-host/account.json, else ~/.config/blessing-host/account.json.
  static std::string DefaultPath();
  // None when the file is missing; a broken file is logged (without its contents) and reads as none. A file
  // that others may read is made 0600, with a warning.
  static std::optional<HostAccount> Load(const std::string& path);
  // The service at `service` answered that it does not know `token`. When the file now holds another account
  // (another game of the player made it meanwhile), that one is answered; otherwise the file is kept beside as
  // "<path>.orphaned-<UTC time>", the log says why, and an empty account is answered, so that a new one is
  // made. The old file is never overwritten.
  static HostAccount Refused(const std::string& path, const std::string& token, const std::string& service);
  // Writes the file with mode 0600 (its folder 0700), replacing it whole; false with a log line on failure.
  bool Save(const std::string& path) const;
};

} // namespace host
