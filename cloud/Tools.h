#pragma once
// The operator's tools: a player's record history, and putting an earlier version back.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "cloud/CloudServer.h"

namespace cloud {

// Both answer a process exit status (0 done, 1 failed) and write what they did or why not to out / err.
int PrintHistory(const ServerOptions& options, const std::string& inviteCode, std::ostream& out, std::ostream& err);
int RestoreVersion(const ServerOptions& options, const std::string& inviteCode, std::int64_t version,
                   std::ostream& out, std::ostream& err);

}  // namespace cloud
