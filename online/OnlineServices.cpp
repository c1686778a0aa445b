#include "online/OnlineServices.h"

#include "core/GameServices.h"
#include "engine/DriverCommands.h"
#include "online/LocalLoginService.h"
#include "online/TapTapLogin.h"

#include <charconv>

namespace {
class TapTapLoginService final : public LoginService {
public:
  void StartLogin() override { TapTapLogin::Instance()->loadSdk(); }
};
} // namespace

std::unique_ptr<LoginService> MakeLoginService() { return std::make_unique<TapTapLoginService>(); }

void RegisterOnlineServices() {
  // "login confirm" / "login cancel": the player's answer on the login sheet (now, or on the next sheet).
  engine::DriverCommands::Register("login", [](const std::vector<std::string>& args) -> std::string {
    if (args.size() != 1 || (args[0] != "confirm" && args[0] != "cancel"))
      return "login: expected 'confirm' or 'cancel'";
    if (!online::CurrentLocalLoginService()) return "login: the installed login service cannot be steered";
    online::AnswerLogin(args[0] == "confirm");
    return {};
  });
  // "anti-addiction CODE": the answer of the next check (500 passes).
  engine::DriverCommands::Register("anti-addiction", [](const std::vector<std::string>& args) -> std::string {
    int code = 0;
    if (args.size() != 1) return "anti-addiction: expected one answer code";
    const std::string& a = args[0];
    auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), code);
    if (ec != std::errc() || end != a.data() + a.size()) return "anti-addiction: '" + a + "' is not a code";
    if (!online::CurrentLocalLoginService()) return "anti-addiction: the installed service cannot be steered";
    online::SetNextAntiAddictionCode(code);
    return {};
  });
}
