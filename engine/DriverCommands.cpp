/*
 * Keeps the resolvers, commands and restart hook in one registry built on first use, so they can
 * be added from static initialisers too. Callers look entries up and invoke the command or restart
 * handlers themselves.
 */
#include "engine/DriverCommands.h"

#include <map>

namespace engine {

namespace {
struct Registry {
  std::vector<DriverCommands::RootResolver> resolvers;
  std::map<std::string, DriverCommands::CommandHandler, std::less<>> commands;
  DriverCommands::RestartHook restart;
};
Registry& R() {
  static Registry r;
  return r;
}
} // namespace

void DriverCommands::AddRootResolver(RootResolver resolver) { R().resolvers.push_back(std::move(resolver)); }
void DriverCommands::Register(const std::string& name, CommandHandler handler) {
  R().commands[name] = std::move(handler);
}
void DriverCommands::SetRestartHook(RestartHook hook) { R().restart = std::move(hook); }
void DriverCommands::Clear() { R() = Registry{}; }

bool DriverCommands::ResolveRoot(std::string_view name, WidgetRoot& out) {
  for (auto& r : R().resolvers)
    if (r && r(name, out)) return true;
  return false;
}

// The answer points into the registry: registering the name again changes the handler behind it,
// and Clear leaves it dangling.
const DriverCommands::CommandHandler* DriverCommands::Find(const std::string& name) {
  auto it = R().commands.find(name);
  return it == R().commands.end() ? nullptr : &it->second;
}

const DriverCommands::RestartHook* DriverCommands::Restart() { return R().restart ? &R().restart : nullptr; }

} // namespace engine
