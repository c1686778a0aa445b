#pragma once
// Wires the mini-game host into the game: the driver's "host" and "cloud" commands, and the host a run hands
// its host bridge (online/HostBridge.h). The app calls RegisterHostServices once, before the scene is
// created, and HostFor at the start of every host flavour's run.
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace host {
class HostPlatform;
} // namespace host

// The driver's commands steer the host of the run going on (none: no run, or the device flavour).
void RegisterHostServices(std::function<host::HostPlatform*()> currentHost);
struct HostRunOptions {
  std::shared_future<std::string> cloudUrl; // the service to talk to, once known
  std::string serviceKey;                   // which service that is
  std::string accountFile; // empty: the host account's default file
  std::string invite;      // an invite code to take
};
// The host of a host flavour's run: the current one while it serves the same service and account (the host
// outlives the runs), else our host anew over the service. Each run hands it to its host bridge
// (HostBridgeService).
std::shared_ptr<host::HostPlatform> HostFor(const HostRunOptions& options, std::shared_ptr<host::HostPlatform> current);

// The frames a waiting driver command runs; the boot library sets it.
void SetHostFrameRunner(void (*runFrame)());
