#pragma once
// The login and anti-addiction service of our own: a login sheet over the game (confirm answers a player,
// cancel the cancel code), and an anti-addiction check that passes unless the setting "anti_addiction_code" or
// the driver names another answer. Answers come through one-shot timers, on a later frame.
#include "online/TapTapService.h"

#include <optional>
#include <string_view>

namespace engine {
class GameObject;
}

namespace online {

inline constexpr std::string_view kLoginSheetName = "TapLoginSheet";

class LocalLoginService final : public TapService, public std::enable_shared_from_this<LocalLoginService> {
public:
  static constexpr float kAnswerSeconds = 0.3f;
  ~LocalLoginService() override;

  void Init(const TapConfig& config) override;
  void AntiAddictionInit(const AntiAddictionConfig& config, std::function<void(int, std::string)> handler) override;
  void AntiAddictionStart(const std::string& playerId) override;
  void Login(std::function<void(TapLoginResult)> done) override;

  // The player's answer on the sheet; given before the sheet shows, it answers the next sheet.
  void AnswerLogin(bool confirm);
  // The answer of the next anti-addiction check only.
  void SetNextAntiAddictionCode(int code) { nextCode_ = code; }

  bool sheetOpen() const { return sheet_ != nullptr; }
  bool started() const { return started_; }
  const std::string& lastCheckedPlayer() const { return lastChecked_; }
  int checksStarted() const { return checks_; }
  // A new run of the game: its handler and its login are gone. Steering given earlier still holds.
  void ResetForNewRun();
  // From the sheet when it leaves the scene.
  void SheetGone(engine::GameObject* sheet);

private:
  void OpenSheet();
  TapPlayer NewPlayer();
  int TakeCode();

  bool started_ = false;
  std::function<void(int, std::string)> handler_;
  std::function<void(TapLoginResult)> done_;
  std::optional<bool> earlyAnswer_;
  std::optional<int> nextCode_;
  engine::GameObject* sheet_ = nullptr;
  TapPlayer offered_; // the account the sheet offers
  std::string lastChecked_;
  int checks_ = 0;
};

// The text of an anti-addiction answer code.
std::string AntiAddictionMessage(int code);

// Builds the login sheet (LocalLoginSheet.cpp).
engine::GameObject* OpenLoginSheet(LocalLoginService& service, const TapPlayer& offered);

} // namespace online
