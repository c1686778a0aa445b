#pragma once
// The TapTap login and anti-addiction service as the game uses it. Answers arrive later, on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace online {

enum class TapRegion { CN = 0, Global = 1 };

// What the service is configured with. clientToken is a secret of the game's account: never log it.
struct TapConfig {
  std::string clientId;
  std::string clientToken;
  std::string serverUrl;
  TapRegion region = TapRegion::CN;
};

struct AntiAddictionConfig {
  std::string gameId;
  bool useTapLogin = true;
  bool showSwitchAccount = false;
};

// A logged-in player: the object id and the public attributes "nickname" and "avatar".
struct TapPlayer {
  std::string objectId;
  std::map<std::string, std::string> attributes;
  std::string Get(const std::string& key) const {
    auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
  }
};
// What a log line may tell of a player: the object id and the nickname.
std::string DescribePlayer(const TapPlayer& player);

struct TapError {
  int code = 0;
  std::string message;
};

// A login answers a player, a TapTap error, or fails in another way (`failure` names it).
struct TapLoginResult {
  std::optional<TapPlayer> player;
  std::optional<TapError> error;
  std::string failure;
};

inline constexpr int kAntiAddictionPassCode = 500;
inline constexpr int kLoginCancelCode = 80002;

class TapService {
public:
  virtual ~TapService() = default;
  // Configures and starts the service.
  virtual void Init(const TapConfig& config) = 0;
  // The handler hears every answer of the anti-addiction checks (code, message); a later call replaces it.
  virtual void AntiAddictionInit(const AntiAddictionConfig& config, std::function<void(int, std::string)> handler) = 0;
  // Checks whether this player may play now; the answer goes to the handler.
  virtual void AntiAddictionStart(const std::string& playerId) = 0;
  virtual void Login(std::function<void(TapLoginResult)> done) = 0;
};

} // namespace online
