/*
 * Connects the driver's "host" and "cloud" commands to the local host and picks the host a run
 * gets. RegisterHostServices keeps a callback that both commands ask on each call, so they act on
 * whatever host is current at that moment. A command returns an empty string on success and a
 * message otherwise. HostFor either keeps the host it is given or builds a new one from the run's
 * options. The frame runner matters only to "cloud wait", which can do no more than sleep until
 * one is set.
 */
#include "online/HostServices.h"

#include "engine/DriverCommands.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "host/HttpWorker.h"
#include "host/LocalHost.h"
#include "online/HostBridge.h"
#include "online/WXCloudTest.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

namespace {

void (*g_runFrame)() = nullptr;

std::function<host::HostPlatform*()> g_currentHost;

// The cast yields null for a null pointer and for another kind of host alike, so one test covers
// no callback, no run and a different host. On null, error holds the text the command returns.
host::LocalHost* Local(std::string& error, const char* command) {
  auto* h = dynamic_cast<host::LocalHost*>(g_currentHost ? g_currentHost() : nullptr);
  if (!h) error = std::string(command) + ": only the host flavour has a host (--platform host)";
  return h;
}

std::string HostCommand(const std::vector<std::string>& args) {
  std::string error;
  constexpr const char* usage = "host: expected hide, show, consent allow|deny, share confirm|cancel or "
                            "video complete|skip|error";
  if (args.empty()) return usage;
  host::LocalHost* h = Local(error, "host");
  if (!h) return error;
  const std::string& what = args[0];
  // The argument count is part of each match, so "hide now" falls through to the usage text
  // instead of hiding.
  if (args.size() == 1 && what == "hide") {
    h->Hide();
    return {};
  }
  if (args.size() == 1 && what == "show") {
    h->Show();
    return {};
  }
  if (args.size() == 2 && what == "consent" && (args[1] == "allow" || args[1] == "deny")) {
    h->AnswerConsent(args[1] == "allow");
    return {};
  }
  if (args.size() == 2 && what == "share" && (args[1] == "confirm" || args[1] == "cancel")) {
    h->AnswerShare(args[1] == "confirm");
    return {};
  }
  if (args.size() == 2 && what == "video") {
    if (args[1] == "complete") h->SetNextVideoMode(host::VideoMode::Complete);
    else if (args[1] == "skip") h->SetNextVideoMode(host::VideoMode::Skip);
    else if (args[1] == "error") h->SetNextVideoMode(host::VideoMode::Error);
    else return usage;
    return {};
  }
  return usage;
}

constexpr std::chrono::seconds kCloudWait{30};

std::string CloudCommand(const std::vector<std::string>& args) {
  std::string error;
  // Checked before the host is looked up, so a misspelt word gets this text even when no run is
  // going on.
  if (args.size() != 1 || (args[0] != "down" && args[0] != "up" && args[0] != "wait"))
    return "cloud: expected down, up or wait";
  host::LocalHost* h = Local(error, "cloud");
  if (!h) return error;
  if (args[0] != "wait") {
    h->SetCloudReachable(args[0] == "up");
    return {};
  }
  // Frames run only when answers are there to hand out, so game time moves no further than they need. The
  // wait outlasts a request's own timeout, so that a slow disk under the service makes a call late, not lost.
  const auto until = std::chrono::steady_clock::now() + kCloudWait;
  while (engine::MainThread::Busy() && std::chrono::steady_clock::now() < until) {
    // While a request is in flight the loop sleeps 1 ms at a time; once none is, each pass runs
    // one frame and tests Busy again at once. The deadline is tested only between passes, so a
    // long frame can overrun it.
    if (host::HttpWorker::Shared().inFlight() == 0 && g_runFrame) {
      g_runFrame();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Busy is asked again instead of the clock, so calls answered just as the time ran out still
  // count as success.
  if (engine::MainThread::Busy()) return fmt::format("cloud wait: calls still unanswered after {} s", kCloudWait.count());
  return {};
}

} // namespace

void SetHostFrameRunner(void (*runFrame)()) { g_runFrame = runFrame; }

void RegisterHostServices(std::function<host::HostPlatform*()> currentHost) {
  g_currentHost = std::move(currentHost);
  engine::DriverCommands::Register("host", HostCommand);
  engine::DriverCommands::Register("cloud", CloudCommand);
  RegisterCloudTest();
}

std::shared_ptr<host::HostPlatform> HostFor(const HostRunOptions& options,
                                            std::shared_ptr<host::HostPlatform> current) {
  auto* local = dynamic_cast<host::LocalHost*>(current.get());
  // The default path is filled in only for the comparison; a new host is given the option as it
  // came, even when empty.
  const std::string account = options.accountFile.empty() ? host::HostAccount::DefaultPath() : options.accountFile;
  // An invite forces a new host even when service and account match, since it is passed on only
  // through the options below.
  if (local && local->serviceKey() == options.serviceKey && local->accountPath() == account && options.invite.empty())
    return current;
  host::LocalHost::Options o;
  // The future is passed on unresolved, so building the host does not wait here for the address.
  o.cloudUrlLater = options.cloudUrl;
  o.serviceKey = options.serviceKey;
  o.accountFile = options.accountFile;
  o.invite = options.invite;
  return std::make_shared<host::LocalHost>(std::move(o));
}
