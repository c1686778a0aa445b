#pragma once
// The host's own cloud service: its database belongs to the host account, not to one data directory, so that
// every data directory of the account is a device of the same player. The first game of the account to start
// serves the database in its own process (the service's lock on the file says which process that is) and
// writes its loopback address beside it; a game started while that one runs uses that address; once the
// serving game has gone, the next game to start serves the database itself.
#include <future>
#include <string>

namespace boot {

// The host's data folder: the folder of the account file when one was given, else
// $XDG_DATA_HOME/blessing-host (else ~/.local/share/blessing-host).
std::string HostDataFolder(const std::string& accountFile);

// The address of the service on `folder`/cloud.db, once it is known (empty when there is none). `key` names
// the service, so that runs on the same one keep their host.
std::shared_future<std::string> EmbeddedCloudUrl(const std::string& folder, std::string& key);

// Whether the service at `url` (http://127.0.0.1:PORT, nothing else) answers /healthz with 200 within a
// second.
bool LoopbackServiceAnswers(const std::string& url);

// Stops the service this process serves, if it serves one. The program calls it before it returns: the
// service's threads must be gone before the libraries they use (OpenSSL) clean up at exit.
void StopEmbeddedCloud();

} // namespace boot
