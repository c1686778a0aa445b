#pragma once
// The mini-game host as the game uses it: one operation for each thing the game asks of its host. Calls
// that are not marked synchronous answer later, on the game thread, through their handlers; none answers
// from inside the call that asked. LocalHost (LocalHost.h) is our host; tests install their own.
#include "engine/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace host {

// The three handlers of an asynchronous call: success with the result text, fail with the error message,
// complete (after either) with the same text. Any may be empty.
struct Callbacks {
  std::function<void(const std::string&)> success;
  std::function<void(const std::string&)> fail;
  std::function<void(const std::string&)> complete;
};

// Handlers that only log each outcome ("success", "fail", "complete", each followed by its text), as the cloud
// calls whose answers nobody waits for do; afterComplete, when given, runs after the complete line.
Callbacks LoggingCallbacks(std::function<void()> afterComplete = {});

struct SystemInfo {
  double screenWidth = 0, screenHeight = 0; // in logical pixels
  double windowWidth = 0, windowHeight = 0;
  double pixelRatio = 1;
};

// What the user-info button's tap hands the game once the player allowed it.
struct UserInfo {
  std::string nickName;
  std::string avatarUrl;
};

// The host's invisible user-info area; it serves taps until destroyed.
class UserInfoButton {
public:
  virtual ~UserInfoButton() = default;
  virtual void OnTap(std::function<void(const UserInfo&)> handler) = 0;
  virtual void Destroy() = 0;
};

// What a share-behaviour report carries.
struct ShareBehavior {
  int operation = 0;
  int currentShow = 0;
  int strategy = 0;
  int shareValue = 0;
  int rewardValue = 0;
};

// A rewarded video of the host. Each handler fires once per event; Show plays it (again after an error).
class RewardedVideoAd {
public:
  virtual ~RewardedVideoAd() = default;
  virtual void OnError(std::function<void(const std::string& errMsg)> handler) = 0;
  // isEnded: the video was watched to the end.
  virtual void OnClose(std::function<void(bool isEnded)> handler) = 0;
  virtual void Show() = 0;
  virtual void ReportShareBehavior(const ShareBehavior& behavior) = 0;
};

struct KeyValue {
  std::string key, value;
};

class HostPlatform {
public:
  virtual ~HostPlatform() = default;

  // SDK start: the handler runs once the host is ready (its number carries nothing the game reads).
  virtual void InitSDK(std::function<void(int)> ready) = 0;
  // System info (synchronous).
  virtual SystemInfo GetSystemInfoSync() = 0;
  // User-info button: a screen area in pixels of the canvas (origin top left), language, credentials.
  virtual std::shared_ptr<UserInfoButton> CreateUserInfoButton(int x, int y, int width, int height,
                                                               const std::string& lang, bool withCredentials) = 0;
  // Cloud start.
  virtual void CloudInit(const std::string& env, bool traceUser) = 0;
  // Cloud function call: success gives the function's result as JSON text, fail an error message.
  virtual void CallFunction(const std::string& name, const std::string& data, Callbacks callbacks) = 0;
  // Player cloud values.
  virtual void SetUserCloudStorage(const std::vector<KeyValue>& values, Callbacks callbacks) = 0;
  // Friends ranking view over a screen area (canvas pixels, origin top left); hide.
  virtual void ShowFriendsRanking(engine::Rect area) = 0;
  virtual void HideFriendsRanking() = 0;
  // Default share message (the host's menu) and share now.
  virtual void SetDefaultShareMessage(const std::string& title, const std::string& imageUrl) = 0;
  virtual void ShareAppMessage(const std::string& title, const std::string& imageUrl) = 0;
  // Rewarded video by ad unit id; none when the host cannot make one.
  virtual std::shared_ptr<RewardedVideoAd> CreateRewardedVideoAd(const std::string& adUnitId) = 0;
  // File system: the user data directory (synchronous); write a file.
  virtual std::string UserDataPath() = 0;
  virtual void WriteFile(const std::string& path, std::vector<std::uint8_t> bytes, const std::string& encoding,
                         Callbacks callbacks) = 0;
  // Save an image file to the photo album.
  virtual void SaveImageToPhotosAlbum(const std::string& filePath, Callbacks callbacks) = 0;
  // Keyboard: show with a confirm type; input, confirm and complete events carry the text typed so far.
  virtual void ShowKeyboard(const std::string& defaultValue, int maxLength, bool multiple,
                            const std::string& confirmType) = 0;
  virtual void HideKeyboard() = 0;
  virtual void OnKeyboardInput(std::function<void(const std::string&)> handler) = 0;
  virtual void OnKeyboardConfirm(std::function<void(const std::string&)> handler) = 0;
  virtual void OnKeyboardComplete(std::function<void(const std::string&)> handler) = 0;
  // Storage (synchronous).
  virtual int GetStorageInt(const std::string& key, int defaultValue) = 0;
  virtual void SetStorageInt(const std::string& key, int value) = 0;
  virtual std::string GetStorageString(const std::string& key, const std::string& defaultValue) = 0;
  virtual void SetStorageString(const std::string& key, const std::string& value) = 0;
  virtual bool HasStorageKey(const std::string& key) = 0;
  // Hide and show events (the handler gets the host's general result text).
  virtual void OnHide(std::function<void(const std::string&)> handler) = 0;
  virtual void OnShow(std::function<void(const std::string&)> handler) = 0;
  // Music resume: fires when the game may play its music again.
  virtual void OnAudioResume(std::function<void(const std::string&)> handler) = 0;
};

} // namespace host
