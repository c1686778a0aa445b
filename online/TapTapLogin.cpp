#include "online/TapTapLogin.h"

#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Settings.h"
#include "engine/Singleton.h"
#include "online/LocalLoginService.h"

#include <algorithm>
#include <cctype>

using engine::Debug;

std::unique_ptr<TapTapLogin> TapTapLogin::m_instance;

namespace {

// A stored id is outside input: only a plain object id is handed to the service.
bool PlausiblePlayerId(const std::string& id) {
  return !id.empty() && id.size() <= 64 &&
         std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

online::AntiAddictionConfig CheckConfig() {
  online::AntiAddictionConfig c;
  c.gameId = engine::Settings::Get("taptap_client_id", "");
  c.useTapLogin = true;
  c.showSwitchAccount = false;
  return c;
}

} // namespace

TapTapLogin* TapTapLogin::Instance() {
  if (!m_instance) {
    static bool hooked = (engine::AddRunResetHook(&TapTapLogin::ResetForNewRun), true);
    (void)hooked;
    m_instance = std::make_unique<TapTapLogin>();
  }
  return m_instance.get();
}

void TapTapLogin::ResetForNewRun() {
  m_instance.reset();
  if (auto* local = online::CurrentLocalLoginService()) local->ResetForNewRun();
}

void TapTapLogin::loadSdk() {
  online::TapConfig config;
  config.clientId = engine::Settings::Get("taptap_client_id", "");
  config.clientToken = engine::Settings::Get("taptap_client_token", "");
  config.serverUrl = engine::Settings::Get("taptap_server_url", "");
  config.region = online::TapRegion::CN;
  online::CurrentTapService().Init(config);
  preventAddiction();
}

void TapTapLogin::preventAddiction() {
  Debug::Log("TapTap防沉迷认证-------开始");
  auto& service = online::CurrentTapService();
  service.AntiAddictionInit(CheckConfig(), [](int code, const std::string& message) {
    if (m_instance) m_instance->OnAntiAddiction(code, message);
  });
  std::string id = engine::PlayerPrefs::GetString(kPlayerIdKey, "");
  if (!id.empty() && !PlausiblePlayerId(id)) {
    Debug::LogWarning("stored playerId is not a player id; logging in again");
    id.clear();
  }
  if (id.empty()) {
    TapLogin();
  } else {
    UseNickname();
    service.AntiAddictionStart(id);
  }
}

void TapTapLogin::UseNickname() {
  // The one name the game shows for the player (area screen, wish card, ranking).
  const std::string nickname = engine::PlayerPrefs::GetString(kNicknameKey, "");
  if (Game* gm = m_instance ? m_instance->game : nullptr; gm && !nickname.empty()) gm->userName = nickname;
}

void TapTapLogin::OnAntiAddiction(int code, const std::string& message) {
  Debug::Log("code: {0} error Message: {1}", code, message);
  Debug::Log("TapTap防沉迷 code:{0}errorMessage:{1}", code, message);
  if (code == online::kAntiAddictionPassCode) {
    if (game && game->manager) game->manager->showGameMain();
    return;
  }
  Refuse(message.empty() ? std::string("暂时无法进入游戏") : message);
}

void TapTapLogin::Refuse(const std::string& reason) {
  if (refused)
    refused(reason);
  else
    engine::Application::Quit();
}

void TapTapLogin::TapLogin() {
  online::CurrentTapService().Login([](online::TapLoginResult result) {
    if (result.player) {
      const online::TapPlayer& player = *result.player;
      // Only the object id and the nickname are told; nothing secret travels with the player.
      Debug::Log("login sucess:{0}", online::DescribePlayer(player));
      std::string id = player.objectId;
      std::string nickname = player.Get("nickname");
      std::string avatar = player.Get("avatar");
      (void)avatar;
      engine::PlayerPrefs::SetString(kPlayerIdKey, id);
      if (!nickname.empty()) engine::PlayerPrefs::SetString(kNicknameKey, nickname);
      UseNickname();
      online::CurrentTapService().AntiAddictionStart(id);
      return;
    }
    if (result.error) {
      Debug::Log("encounter exception:{0} message:{1}", result.error->code, result.error->message);
      if (result.error->code == online::kLoginCancelCode) {
        if (m_instance) m_instance->Refuse("登录已取消");
        Debug::Log("登录取消");
      }
    }
    // Any other failure ends the login silently.
  });
}
