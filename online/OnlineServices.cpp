#include "online/OnlineServices.h"

#include "core/GameManager.h"
#include "online/TapTapLogin.h"

void RegisterOnlineServices() {
  GameManager::startLogin = [] { TapTapLogin::Instance()->loadSdk(); };
}
