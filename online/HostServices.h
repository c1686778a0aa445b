#pragma once
// Wires the mini-game host into the game: the host's keyboard for the input fields, the host bridge
// (online/HostBridge.h) as the game's host service, and the driver's "host" and "cloud" commands. The app calls
// RegisterHostServices once, before the scene is created, and UseHost at the start of every run.
#include <future>
#include <string>

void RegisterHostServices();
struct HostRunOptions {
  std::shared_future<std::string> cloudUrl; // the service to talk to, once known
  std::string serviceKey;                   // which service that is
  std::string accountFile; // empty: the host account's default file
  std::string invite;      // an invite code to take
};
// The host flavour's run: our host over the service, kept across runs while the service and the account
// stay the same. Device runs call UseNoHost. Each run hands its game the host bridge (HostBridgeService).
void UseHost(const HostRunOptions& options);
void UseNoHost();

// The frames a waiting driver command runs; the boot library sets it.
void SetHostFrameRunner(void (*runFrame)());
