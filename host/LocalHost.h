#pragma once
// Our mini-game host. It appears to the player as a host would: an invisible user-info area whose tap opens
// the consent sheet, a share sheet that copies an invite link, its own full-screen video, a friends' ranking
// drawn over the area the game names, the user data directory under the game's data, the album in the user's
// pictures folder, the keyboard, hide and show from the window. Its cloud is the blessing-cloud service over
// HTTP, on the HTTP worker: a call that cannot reach the service fails through its fail handler.
//
// The host lives for the process, like a real host outside the game; what belongs to one run of the game
// (handlers, sheets, the user-info area) goes when the run ends.
#include "host/HostAccount.h"
#include "host/HostPlatform.h"

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace host {

struct HttpResponse;

// How the host's next video ends.
enum class VideoMode { Complete, Skip, Error };

class LocalHost final : public HostPlatform, public std::enable_shared_from_this<LocalHost> {
public:
  static constexpr float kReadySeconds = 0.2f;
  static constexpr float kVideoSeconds = 5.0f;
  static constexpr float kSkipSeconds = 1.5f;
  static constexpr float kErrorSeconds = 0.8f;

  struct Options {
    std::string cloudUrl;    // the service, "http://127.0.0.1:PORT"
    // Or the service's address once it is known (a service starting beside the game); read at first use.
    std::shared_future<std::string> cloudUrlLater;
    std::string accountFile; // empty: HostAccount::DefaultPath()
    std::string invite;      // an invite code to take once the account is known
    std::string serviceKey;  // which service this is (its address, or the embedded one's data directory)
  };
  explicit LocalHost(Options options);
  ~LocalHost() override;

  // ---- the contract ----
  void InitSDK(std::function<void(int)> ready) override;
  SystemInfo GetSystemInfoSync() override;
  std::shared_ptr<UserInfoButton> CreateUserInfoButton(int x, int y, int width, int height, const std::string& lang,
                                                       bool withCredentials) override;
  void CloudInit(const std::string& env, bool traceUser) override;
  void CallFunction(const std::string& name, const std::string& data, Callbacks callbacks) override;
  void SetUserCloudStorage(const std::vector<KeyValue>& values, Callbacks callbacks) override;
  void ShowFriendsRanking(engine::Rect area) override;
  void HideFriendsRanking() override;
  void SetDefaultShareMessage(const std::string& title, const std::string& imageUrl) override;
  void ShareAppMessage(const std::string& title, const std::string& imageUrl) override;
  std::shared_ptr<RewardedVideoAd> CreateRewardedVideoAd(const std::string& adUnitId) override;
  std::string UserDataPath() override;
  void WriteFile(const std::string& path, std::vector<std::uint8_t> bytes, const std::string& encoding,
                 Callbacks callbacks) override;
  void SaveImageToPhotosAlbum(const std::string& filePath, Callbacks callbacks) override;
  void ShowKeyboard(const std::string& defaultValue, int maxLength, bool multiple,
                    const std::string& confirmType) override;
  void HideKeyboard() override;
  void OnKeyboardInput(std::function<void(const std::string&)> handler) override;
  void OnKeyboardConfirm(std::function<void(const std::string&)> handler) override;
  void OnKeyboardComplete(std::function<void(const std::string&)> handler) override;
  int GetStorageInt(const std::string& key, int defaultValue) override;
  void SetStorageInt(const std::string& key, int value) override;
  std::string GetStorageString(const std::string& key, const std::string& defaultValue) override;
  void SetStorageString(const std::string& key, const std::string& value) override;
  bool HasStorageKey(const std::string& key) override;
  void OnHide(std::function<void(const std::string&)> handler) override;
  void OnShow(std::function<void(const std::string&)> handler) override;
  void OnAudioResume(std::function<void(const std::string&)> handler) override;

  // ---- the host's own side: the window, the player's answers on its sheets, the network ----
  void Hide();
  void Show();
  // Quitting: a hide, then up to a second for the calls it started.
  void Quit();
  // The player's answer on the consent sheet that is open, or on the next one to open.
  void AnswerConsent(bool allow);
  void AnswerShare(bool confirm);
  void SetNextVideoMode(VideoMode mode) { nextVideo_ = mode; }
  // The service stops or starts answering (as far as this host can reach it).
  void SetCloudReachable(bool reachable);
  // Cloud calls still waiting for their answer.
  int cloudCallsInFlight() const { return cloudCalls_; }
  // Takes an invite code: the sharer and this player become friends.
  void TakeInvite(const std::string& code);

  // The service's address; an address still to come is waited for here, at the host's first cloud use.
  const std::string& cloudUrl();
  const std::string& accountPath() const { return accountPath_; }
  const std::string& serviceKey() const { return options_.serviceKey; }
  const HostAccount& account() const { return account_; }
  // The invite link "分享" copies: it carries the player's invite code.
  std::string InviteLink() const;
  bool consentSheetOpen() const { return consentSheet_ != nullptr; }
  bool shareSheetOpen() const { return shareSheet_ != nullptr; }
  engine::GameObject* friendsOverlay() const { return friendsOverlay_; }
  // A new run of the game: its handlers, sheets and areas are gone; the account and the steering stay.
  void ResetForNewRun();

  // An avatar or share address as the service gives it, made absolute on the service.
  std::string ServiceUrl(const std::string& pathOrUrl);

  // ---- used by the sheets (LocalHostSheets.cpp) ----
  struct VideoAd;
  void SheetGone(engine::GameObject* sheet);
  void VideoEnded(const std::shared_ptr<VideoAd>& ad, VideoMode how);

private:
  friend class HostRun;
  class Button;

  void WithAccount(std::function<void(bool ok, const std::string& error)> then);
  void Request(const std::string& method, const std::string& path, std::string body,
               std::function<void(const HttpResponse&)> done, bool retried = false);
  void Answer(const HttpResponse& r, const Callbacks& callbacks);
  void UserInfoTapped(const std::shared_ptr<Button>& button);
  void GiveUserInfo(const std::shared_ptr<Button>& button);
  void OpenConsentSheet(std::shared_ptr<Button> button);
  void ConsentAnswered(bool allow);
  void ShareAnswered(bool confirm);
  void FillFriends(engine::Rect area, const std::string& body);
  void FireAll(std::vector<std::function<void(const std::string&)>>& handlers, const std::string& result);
  void EnsureRunObject();

  Options options_;
  HostAccount account_;
  std::string accountPath_;
  bool accountLoaded_ = false;
  std::vector<std::function<void(bool, const std::string&)>> accountWaiters_;
  bool accountPending_ = false;
  bool cloudStarted_ = false;
  int cloudCalls_ = 0;
  std::string shareTitle_, shareImage_;

  // per run
  std::vector<std::function<void(const std::string&)>> onHide_, onShow_, onAudioResume_;
  std::vector<std::function<void(const std::string&)>> onKeyInput_, onKeyConfirm_, onKeyComplete_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<Button> consentFor_;
  engine::GameObject* consentSheet_ = nullptr;
  engine::GameObject* shareSheet_ = nullptr;
  engine::GameObject* friendsOverlay_ = nullptr;
  engine::GameObject* runObject_ = nullptr;
  int friendsRequest_ = 0;
  bool keyboardShown_ = false;
  bool hidden_ = false;

  // steering of the player's next answers
  std::optional<bool> earlyConsent_, earlyShare_;
  std::optional<VideoMode> nextVideo_;
};

// ---- the sheets (LocalHostSheets.cpp) ----
engine::GameObject* OpenConsentSheetUI(LocalHost& host, const std::string& nickname, const std::string& avatarFile);
engine::GameObject* OpenShareSheetUI(LocalHost& host, const std::string& title, const std::string& imageUrl,
                                     const std::string& inviteCode);
engine::GameObject* OpenFriendsOverlayUI(LocalHost& host, engine::Rect canvasArea);
// Rows: nickname, avatar address, value; the player's own row is marked.
struct FriendRow {
  std::string nickname, avatarUrl;
  int value = 0;
  bool self = false;
};
void FillFriendsOverlayUI(LocalHost& host, engine::GameObject* overlay, const std::vector<FriendRow>& rows);
engine::GameObject* OpenVideoUI(LocalHost& host, std::shared_ptr<LocalHost::VideoAd> ad, VideoMode mode);

} // namespace host
