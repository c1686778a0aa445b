/*
 * Gives a run its login service and lets driver commands steer it. The LoginLayer constructor
 * takes the service handed in, or makes a local one, and clears the local kind of its last run's
 * state before the login can use it. Both commands find the service through the layer current at
 * the time of the call, so they follow the game from run to run. With no layer, or a service of
 * another kind, they return a message.
 */
#include "online/OnlineServices.h"

#include "engine/DriverCommands.h"
#include "online/LocalLoginService.h"
#include "online/TapTapLogin.h"

#include <charconv>

LoginLayer::LoginLayer(Game& game, std::shared_ptr<online::TapService> service)
    : game_(game), service_(service ? std::move(service) : MakeLocalTapService()) {
  // A new run: the last run's handlers and sheet are gone.
  if (auto* local = localService()) local->ResetForNewRun();
}

// Null for any other kind of service. The pointer does not own the service; service_ does.
online::LocalLoginService* LoginLayer::localService() const {
  return dynamic_cast<online::LocalLoginService*>(service_.get());
}

std::shared_ptr<online::TapService> MakeLocalTapService() { return std::make_shared<online::LocalLoginService>(); }

void RegisterOnlineServices(const std::function<LoginLayer*()>& currentLogin) {
  // Holds its own copy of the callback, and each command copies this lambda, so nothing refers to
  // the parameter after registration.
  auto local = [currentLogin]() -> online::LocalLoginService* {
    LoginLayer* layer = currentLogin ? currentLogin() : nullptr;
    return layer ? layer->localService() : nullptr;
  };
  // "login confirm" / "login cancel": the player's answer on the login sheet (now, or on the next sheet).
  engine::DriverCommands::Register("login", [local](const std::vector<std::string>& args) -> std::string {
    if (args.size() != 1 || (args[0] != "confirm" && args[0] != "cancel"))
      return "login: expected 'confirm' or 'cancel'";
    online::LocalLoginService* service = local();
    if (!service) return "login: the installed login service cannot be steered";
    service->AnswerLogin(args[0] == "confirm");
    return {};
  });
  // "anti-addiction CODE": the answer of the next check (500 passes).
  engine::DriverCommands::Register("anti-addiction", [local](const std::vector<std::string>& args) -> std::string {
    int code = 0;
    if (args.size() != 1) return "anti-addiction: expected one answer code";
    const std::string& a = args[0];
    auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), code);
    // The end test refuses trailing characters: "500x" parses as 500 but stops at the x. Empty
    // text and numbers too large for an int are reported through ec.
    if (ec != std::errc() || end != a.data() + a.size()) return "anti-addiction: '" + a + "' is not a code";
    online::LocalLoginService* service = local();
    if (!service) return "anti-addiction: the installed service cannot be steered";
    service->SetNextAntiAddictionCode(code);
    return {};
  });
}
