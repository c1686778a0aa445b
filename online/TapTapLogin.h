#pragma once
// The player's login and the anti-addiction check of the phone-app flavour. A pass lets the game show the
// main game; any other answer ends the application. The id of the last player to log in is kept on the
// device ("playerId"), so a later start needs no login.
#include <functional>
#include <memory>
#include <string>

class LoginLayer;

class TapTapLogin {
public:
  explicit TapTapLogin(LoginLayer& layer) : layer_(layer) {}
  LoginLayer& layer() const { return layer_; }
  TapTapLogin(const TapTapLogin&) = delete;
  TapTapLogin& operator=(const TapTapLogin&) = delete;

  // Configures and starts the service, then preventAddiction.
  void loadSdk();
  // Starts the check for the stored player, or logs in first.
  void preventAddiction();
  // Logs in; the answer arrives later and starts the check for the new player.
  void TapLogin();

  static constexpr const char* kPlayerIdKey = "playerId";
  // The nickname of the last player to log in, kept on the device beside the id; the game shows it as the
  // player's name.
  static constexpr const char* kNicknameKey = "playerNickname";
  // Tells the player why the login let nobody in and offers the login that refused again (or quitting);
  // without it a refusal quits at once.
  static inline std::function<void(TapTapLogin& login, const std::string& reason)> refused;

private:
  void OnAntiAddiction(int code, const std::string& message);
  void Refuse(const std::string& reason);
  void UseNickname();
  LoginLayer& layer_;
  // The service's answers may come after the run: they reach this login only while it lives.
  std::shared_ptr<TapTapLogin*> self_ = std::make_shared<TapTapLogin*>(this);
};
