/*
 * Answers logins and anti-addiction checks from its own state. Login keeps the callback, makes up
 * a player and opens the sheet; AnswerLogin, called by the sheet or the driver, takes the callback
 * and schedules the result. AntiAddictionStart picks a code and schedules a call to the handler,
 * so AntiAddictionInit has to come first. Both answers wait kAnswerSeconds on timers owned by this
 * object. ResetForNewRun drops what belonged to a run but leaves earlyAnswer_ and nextCode_ in
 * place.
 */
#include "online/LocalLoginService.h"

#include "engine/GameObject.h"
#include "engine/Lifetime.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Timers.h"

#include <fmt/core.h>
#include <random>

namespace online {

std::string DescribePlayer(const TapPlayer& player) {
  return fmt::format("objectId={0} nickname={1}", player.objectId, player.Get("nickname"));
}

std::string AntiAddictionMessage(int code) {
  switch (code) {
  case 500: return "认证通过";
  case 1000: return "已退出防沉迷";
  case 1001: return "切换账号";
  case 1030: return "当前时段无法进行游戏";
  case 1050: return "今日游戏时长已用完";
  case 9002: return "实名认证未完成";
  default: return "未知结果";
  }
}

void LocalLoginService::Init(const TapConfig& config) {
  started_ = true;
  // Only whether a value is there is told; the values themselves stay out of the log.
  if (config.clientId.empty() || config.clientToken.empty() || config.serverUrl.empty())
    engine::Debug::LogWarning("本地登录服务: 客户端配置不完整, 以测试应用运行");
}

void LocalLoginService::AntiAddictionInit(const AntiAddictionConfig&, std::function<void(int, std::string)> handler) {
  handler_ = std::move(handler);
}

// A code set beforehand is used once: after 1030 is set, the first check answers 1030 and the
// second goes back to the setting, or to 500 without one.
int LocalLoginService::TakeCode() {
  if (nextCode_) {
    int c = *nextCode_;
    nextCode_.reset();
    return c;
  }
  return engine::Settings::GetInt("anti_addiction_code", kAntiAddictionPassCode);
}

// Its pending answers go with it.
LocalLoginService::~LocalLoginService() { engine::ForgetOwner(this); }

void LocalLoginService::AntiAddictionStart(const std::string& playerId) {
  // Recorded before the handler is tested, so a check that gets no answer still shows in
  // checksStarted and lastCheckedPlayer.
  ++checks_;
  lastChecked_ = playerId;
  if (!handler_) {
    engine::Debug::LogWarning("本地防沉迷服务: 未初始化");
    return;
  }
  // Taken now, not when the timer fires, so a code set during the wait goes to the next check.
  int code = TakeCode();
  std::weak_ptr<LocalLoginService> weak = weak_from_this();
  engine::Timers::Add(this, kAnswerSeconds, [weak, code] {
    auto self = weak.lock();
    if (!self || !self->handler_) return;
    auto handler = self->handler_; // the handler may start another check
    handler(code, AntiAddictionMessage(code));
  });
}

void LocalLoginService::Login(std::function<void(TapLoginResult)> done) {
  if (done_) engine::Debug::LogWarning("本地登录服务: 新的登录请求取代了未完成的登录");
  // A callback still waiting here is dropped without being called.
  done_ = std::move(done);
  offered_ = NewPlayer();
  if (!sheet_) OpenSheet();
  if (earlyAnswer_) {
    bool confirm = *earlyAnswer_;
    // Cleared before use so that it answers one login only. AnswerLogin now finds done_ set and
    // completes the login instead of storing the answer again.
    earlyAnswer_.reset();
    AnswerLogin(confirm);
  }
}

void LocalLoginService::ResetForNewRun() {
  handler_ = nullptr;
  done_ = nullptr;
  sheet_ = nullptr; // the scene that held it is gone
}

void LocalLoginService::OpenSheet() { sheet_ = OpenLoginSheet(*this, offered_); }

void LocalLoginService::SheetGone(engine::GameObject* sheet) {
  // The comparison keeps a late notice from an old sheet from clearing the pointer to a newer one.
  if (sheet_ == sheet) sheet_ = nullptr;
}

void LocalLoginService::AnswerLogin(bool confirm) {
  if (!done_) {
    // With no login waiting the answer is kept for the next one; a second early answer replaces
    // the first.
    earlyAnswer_ = confirm;
    return;
  }
  auto done = std::move(done_);
  // A moved-from std::function may still hold something, so it is emptied explicitly for the
  // !done_ test above to work.
  done_ = nullptr;
  if (sheet_) {
    engine::GameObject::Destroy(sheet_);
    sheet_ = nullptr;
  }
  TapLoginResult result;
  if (confirm)
    result.player = offered_;
  else
    result.error = TapError{kLoginCancelCode, "用户取消登录"};
  engine::Timers::Add(this, kAnswerSeconds, [done = std::move(done), result = std::move(result)] { done(result); });
}

TapPlayer LocalLoginService::NewPlayer() {
  // An account identity, not game randomness: it must not take numbers from the game's seeded source.
  static std::mt19937_64 gen{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  TapPlayer p;
  // Gives 24 hex digits, a form that the stored-id test in TapTapLogin.cpp accepts on a later
  // start.
  for (int i = 0; i < 24; ++i) p.objectId += hex[gen() % 16];
  // The number is padded to four digits: 42 becomes 0042.
  p.attributes["nickname"] = fmt::format("福猫玩家{0:04}", static_cast<int>(gen() % 10000));
  p.attributes["avatar"] = "UI/Login/Avatar";
  return p;
}

} // namespace online
