#pragma once
// The run's login: TapTapLogin with its anti-addiction check over the login service the run's owner hands
// in, and the login service the run's game reaches it by (core/GameServices.h). The service lives outside
// the runs (steering given before a restart still holds); the login is the run's. The driver's "login" and
// "anti-addiction" commands steer the service of the run going on.
#include "core/GameServices.h"
#include "online/TapTapLogin.h"
#include "online/TapTapService.h"

#include <functional>
#include <memory>

class Game;
namespace online {
class LocalLoginService;
} // namespace online

class LoginLayer final : public LoginService {
public:
  // Without a service the run has a local one of its own.
  LoginLayer(Game& game, std::shared_ptr<online::TapService> service = nullptr);
  LoginLayer(const LoginLayer&) = delete;
  LoginLayer& operator=(const LoginLayer&) = delete;

  Game& game() const { return game_; }
  online::TapService& service() const { return *service_; }
  // The service when it is the local one, else none.
  online::LocalLoginService* localService() const;

  void StartLogin() override { login.loadSdk(); }

private:
  Game& game_;
  std::shared_ptr<online::TapService> service_;

public:
  TapTapLogin login{*this};
};

// A local login service of our own (the one a run uses unless another is handed in).
std::shared_ptr<online::TapService> MakeLocalTapService();

// Registers the driver's "login" and "anti-addiction" commands over the login of the run going on (none: no
// run). Once a process, before the scene is created.
void RegisterOnlineServices(const std::function<LoginLayer*()>& currentLogin);
