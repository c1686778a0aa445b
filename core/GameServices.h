#pragma once
// The outside services the core reaches in the layers above it: the rewarded-video providers (ads/), the
// login with its anti-addiction check (online/) and the host's cloud (the host layer). Each layer hands its
// service to the game at boot (GameManager::UseServices); a service nobody handed over does nothing, and a
// test hands over its own.
class AdService {
public:
  virtual ~AdService() = default;
  // Starts the rewarded-video providers (at the manager's creation and at the start of play).
  virtual void InitAdProviders() = 0;
};

class LoginService {
public:
  virtual ~LoginService() = default;
  // The login with its anti-addiction check (the device flavour's start of play).
  virtual void StartLogin() = 0;
};

class HostService {
public:
  virtual ~HostService() = default;
  // The player's values on the host's cloud (after a wish was earned).
  virtual void SetUserCloudStorage() = 0;
};

struct GameServices {
  AdService* ads = nullptr;
  LoginService* login = nullptr;
  HostService* host = nullptr;
};
