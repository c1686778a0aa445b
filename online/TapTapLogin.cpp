/*
 * Takes the player from start-up to the main game. loadSdk configures the service, then
 * preventAddiction installs the answer handler and either checks the stored player or logs in
 * first. A successful login stores the id and starts the same check. The pass code shows the main
 * game; any other code, like a cancelled login, ends in Refuse. The callbacks given to the service
 * hold self_ weakly, so answers that come after this object is gone are dropped.
 */
#include "online/TapTapLogin.h"

#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Settings.h"
#include "online/OnlineServices.h"

#include <algorithm>
#include <cctype>

using engine::Debug;

namespace {

// A stored id is outside input: only a plain object id is handed to the service.
bool PlausiblePlayerId(const std::string& id) {
  // Accepts 1 to 64 characters; "a/b" fails on the slash. The lambda takes unsigned char because
  // isalnum is undefined for negative values, which plain char can give for non-ASCII bytes.
  return !id.empty() && id.size() <= 64 &&
         std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

online::AntiAddictionConfig CheckConfig() {
  online::AntiAddictionConfig c;
  // The same setting that loadSdk passes as the client id.
  c.gameId = engine::Settings::Get("taptap_client_id", "");
  c.useTapLogin = true;
  c.showSwitchAccount = false;
  return c;
}

} // namespace

void TapTapLogin::loadSdk() {
  online::TapConfig config;
  config.clientId = engine::Settings::Get("taptap_client_id", "");
  config.clientToken = engine::Settings::Get("taptap_client_token", "");
  config.serverUrl = engine::Settings::Get("taptap_server_url", "");
  config.region = online::TapRegion::CN;
  layer_.service().Init(config);
  preventAddiction();
}

void TapTapLogin::preventAddiction() {
  Debug::Log("TapTap防沉迷认证-------开始");
  auto& service = layer_.service();
  // Installed before any check starts, since LocalLoginService leaves a check unanswered when it
  // has no handler.
  service.AntiAddictionInit(CheckConfig(),
                            [weak = std::weak_ptr<TapTapLogin*>(self_)](int code, const std::string& message) {
                              // self_ is a shared pointer to a plain pointer to this object, hence
                              // the double dereference: locking yields the holder, *self the
                              // login.
                              if (auto self = weak.lock()) (*self)->OnAntiAddiction(code, message);
                            });
  std::string id = engine::PlayerPrefs::GetString(kPlayerIdKey, "");
  if (!id.empty() && !PlausiblePlayerId(id)) {
    Debug::LogWarning("stored playerId is not a player id; logging in again");
    // Only the local copy is cleared; the stored value stays until a successful login overwrites
    // it.
    id.clear();
  }
  if (id.empty()) {
    TapLogin();
  } else {
    // The stored name is applied before the check answers; after a fresh login the login's own
    // callback does this.
    UseNickname();
    service.AntiAddictionStart(id);
  }
}

void TapTapLogin::UseNickname() {
  // The one name the game shows for the player (area screen, wish card, ranking).
  const std::string nickname = engine::PlayerPrefs::GetString(kNicknameKey, "");
  if (!nickname.empty()) layer_.game().userName = nickname;
}

void TapTapLogin::OnAntiAddiction(int code, const std::string& message) {
  Debug::Log("code: {0} error Message: {1}", code, message);
  Debug::Log("TapTap防沉迷 code:{0}errorMessage:{1}", code, message);
  if (code == online::kAntiAddictionPassCode) {
    if (GameManager* manager = layer_.game().manager) manager->showGameMain();
    return;
  }
  // An empty message is replaced, so that a refusal has a reason to show.
  Refuse(message.empty() ? std::string("暂时无法进入游戏") : message);
}

void TapTapLogin::Refuse(const std::string& reason) {
  if (refused)
    refused(*this, reason);
  else
    engine::Application::Quit();
}

void TapTapLogin::TapLogin() {
  layer_.service().Login([weak = std::weak_ptr<TapTapLogin*>(self_)](online::TapLoginResult result) {
    auto self = weak.lock();
    if (!self) return; // the run that asked is over
    // Tested before the error, so a result that carries a player counts as a success.
    if (result.player) {
      const online::TapPlayer& player = *result.player;
      // Only the object id and the nickname are told; nothing secret travels with the player.
      Debug::Log("login sucess:{0}", online::DescribePlayer(player));
      std::string id = player.objectId;
      std::string nickname = player.Get("nickname");
      std::string avatar = player.Get("avatar");
      (void)avatar;
      // Stored before the check is answered: if the check then refuses, say with 1030, the next
      // start finds the id and goes straight to a new check without a login.
      engine::PlayerPrefs::SetString(kPlayerIdKey, id);
      if (!nickname.empty()) engine::PlayerPrefs::SetString(kNicknameKey, nickname);
      TapTapLogin& login = **self;
      login.UseNickname();
      login.layer_.service().AntiAddictionStart(id);
      return;
    }
    if (result.error) {
      Debug::Log("encounter exception:{0} message:{1}", result.error->code, result.error->message);
      // Only the cancel code, 80002, leads to Refuse; other errors are just logged.
      if (result.error->code == online::kLoginCancelCode) {
        (*self)->Refuse("登录已取消");
        Debug::Log("登录取消");
      }
    }
    // Any other failure ends the login silently.
  });
}
