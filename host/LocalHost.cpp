/*
 * Implements the host on top of the engine and the HTTP worker. Cloud calls go through Request,
 * which waits in WithAccount for a usable account, adds its token, sends on HttpWorker and gives
 * the answer to a handler on the game thread. Sheets, the friends overlay and the video are game
 * objects held by raw pointer, so their closing has to clear those pointers. A component on a
 * per-run object turns focus, quit and typing into the host's events. Callbacks capture weak
 * pointers, so an answer arriving after the host is gone does nothing.
 */
#include "host/LocalHost.h"

#include "engine/Application.h"
#include "engine/Clipboard.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Lifetime.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/PlayerPrefs.h"
#include "engine/Timers.h"
#include "engine/Widgets.h"
#include "host/HostAlbum.h"
#include "host/HttpWorker.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace host {

namespace fs = std::filesystem;
using engine::Debug;
using engine::GameObject;
using nlohmann::json;

namespace {

// Answers a handler on a later frame, never from inside the call that asked.
void Later(std::function<void()> action) { engine::MainThread::Post(std::move(action)); }

// Fires exactly one of success and fail, then complete in both cases. Each handler may be empty,
// so a caller can fill in just the ones it needs.
void Run(const Callbacks& cb, bool ok, const std::string& text) {
  if (ok && cb.success) cb.success(text);
  if (!ok && cb.fail) cb.fail(text);
  if (cb.complete) cb.complete(text);
}

// Accepts 1 to 64 characters of letters, digits, '-' and '_': "ab-12" passes, while an empty code,
// "a b" or one of 65 characters does not. The lambda takes unsigned char because isalnum is
// undefined for negative char values, which the bytes of UTF-8 text can be.
bool PlainCode(const std::string& code) {
  return !code.empty() && code.size() <= 64 &&
         std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

} // namespace

// The host's part of a run: hears the window's focus and the quit.
class HostRun final : public engine::Component {
public:
  // Weak, so the component in the scene does not keep the host alive.
  std::weak_ptr<LocalHost> host;
  // The text last reported to the input handlers. ShowKeyboard seeds it with the default value, so
  // the text already in the field is not reported as typing.
  std::string lastTyped;
  const char* TypeName() const override { return "HostRun"; }
  void OnApplicationFocus(bool hasFocus) override {
    // Show does nothing unless a Hide came before, so the window's first focus fires no handlers.
    if (auto h = host.lock()) hasFocus ? h->Show() : h->Hide();
  }
  void OnApplicationQuit() override {
    if (auto h = host.lock()) h->Quit();
  }
  // The host draws no keyboard of its own; it polls the focused input field once per update and
  // turns changes into keyboard events. A field must have the focus by the first update after
  // ShowKeyboard, or the keyboard counts as closed and confirm and complete fire with the default
  // text.
  void Update() override {
    auto h = host.lock();
    if (!h || !h->keyboardShown_) return;
    engine::InputField* field = engine::InputField::focused();
    if (!field) {
      // The field let go of the keyboard (confirmed with Enter, or tapped away): the host's keyboard closes.
      h->keyboardShown_ = false;
      h->FireAll(h->onKeyConfirm_, lastTyped);
      h->FireAll(h->onKeyComplete_, lastTyped);
      return;
    }
    // Compares with the last report, so several keystrokes between two updates arrive as one input
    // event carrying the whole text.
    if (field->text() != lastTyped) {
      lastTyped = field->text();
      h->FireAll(h->onKeyInput_, lastTyped);
    }
  }
  void OnDestroy() override {
    // The pointer is cleared only if it still names this object. ResetForNewRun may have dropped
    // it and EnsureRunObject made a new one before the old object is destroyed, and the new one
    // must stay known.
    if (auto h = host.lock(); h && h->runObject_ == gameObject()) h->runObject_ = nullptr;
  }
};

// The game's handle on the user-info area. When consent was already given there is no area, and
// the handler is called without a tap. The host's buttons_ list shares ownership, so the area
// keeps working even if the game drops its pointer.
class LocalHost::Button final : public UserInfoButton {
public:
  std::weak_ptr<LocalHost> host;
  GameObject* area = nullptr;
  std::function<void(const UserInfo&)> handler;
  void OnTap(std::function<void(const UserInfo&)> h) override { handler = std::move(h); }
  void Destroy() override {
    if (area) GameObject::Destroy(area);
    area = nullptr;
    // Has to stay the last step: erasing the entry may release the last reference to this object,
    // so no member may be touched afterwards.
    if (auto h = host.lock()) std::erase_if(h->buttons_, [this](const auto& b) { return b.get() == this; });
  }
};

// A video the game can show repeatedly. The host keeps no list of these: the game's pointer owns
// the ad, and Show passes a shared pointer to the overlay, which hands it back through VideoEnded.
struct LocalHost::VideoAd final : public RewardedVideoAd, public std::enable_shared_from_this<VideoAd> {
  std::weak_ptr<LocalHost> host;
  std::string adUnitId;
  std::function<void(const std::string&)> onError;
  std::function<void(bool)> onClose;
  GameObject* overlay = nullptr;
  void OnError(std::function<void(const std::string&)> h) override { onError = std::move(h); }
  void OnClose(std::function<void(bool)> h) override { onClose = std::move(h); }
  void Show() override {
    auto h = host.lock();
    // One video on the screen at a time, whichever asked for it.
    if (!h || overlay || engine::Engine::Get().FindRoot("HostVideo")) return;
    // The chosen ending is taken after the checks above, so a refused Show leaves it for the next
    // video. It serves one video; without a choice the video plays to the end.
    VideoMode mode = h->nextVideo_.value_or(VideoMode::Complete);
    h->nextVideo_.reset();
    overlay = OpenVideoUI(*h, shared_from_this(), mode);
  }
  void ReportShareBehavior(const ShareBehavior& b) override {
    Debug::Log("host: 分享行为上报 operation={0} currentShow={1} strategy={2} shareValue={3} rewardValue={4}",
               b.operation, b.currentShow, b.strategy, b.shareValue, b.rewardValue);
  }
};

LocalHost::LocalHost(Options options) : options_(std::move(options)) {
  accountPath_ = options_.accountFile.empty() ? HostAccount::DefaultPath() : options_.accountFile;
}

const std::string& LocalHost::cloudUrl() {
  // get() blocks the calling thread until the address is known. Replacing the future with an empty
  // one makes valid() false, so the wait happens once and later calls use the stored string.
  if (options_.cloudUrlLater.valid()) {
    options_.cloudUrl = options_.cloudUrlLater.get();
    options_.cloudUrlLater = {};
    if (options_.cloudUrl.empty()) Debug::LogError("host: 没有云服务, 云函数调用都会失败");
  }
  while (!options_.cloudUrl.empty() && options_.cloudUrl.back() == '/') options_.cloudUrl.pop_back();
  // Has no trailing slash by now, so callers can append paths that begin with "/v1/" without
  // doubling it.
  return options_.cloudUrl;
}

// The ready timer of InitSDK is registered with this host as its owner, so the registration has to
// go along with it.
LocalHost::~LocalHost() { engine::ForgetOwner(this); }

// Drops what belongs to the ended run. The account, the default share message and the prepared
// answers for sheets and video are left as they are. The object pointers are just forgotten here,
// not destroyed, so the run's scene has to take care of the objects themselves.
void LocalHost::ResetForNewRun() {
  onHide_.clear();
  onShow_.clear();
  onAudioResume_.clear();
  onKeyInput_.clear();
  onKeyConfirm_.clear();
  onKeyComplete_.clear();
  buttons_.clear();
  consentFor_.reset();
  consentSheet_ = shareSheet_ = friendsOverlay_ = runObject_ = nullptr;
  keyboardShown_ = false;
  cloudStarted_ = false;
  hidden_ = false;
  // Setting zero relies on HttpWorker::NextRun dropping the old answers: each of them would count
  // down once more and take the number below zero.
  cloudCalls_ = 0;
  // Makes a ranking answer of the ended run fail the number check in ShowFriendsRanking.
  ++friendsRequest_;
  // An account still being made answers nobody now (the answers of an ended run are dropped): ask again.
  accountPending_ = false;
  // Requests that were waiting for the account vanish with their handlers, which are never called.
  accountWaiters_.clear();
}

// Creates the object that listens for focus, quit and typing, at most one at a time. Whatever
// depends on those events calls this first, since a reset or the object's destruction clears the
// pointer.
void LocalHost::EnsureRunObject() {
  if (runObject_) return;
  runObject_ = GameObject::Create("(host)");
  runObject_->AddComponent<HostRun>()->host = weak_from_this();
}

std::string LocalHost::ServiceUrl(const std::string& pathOrUrl) {
  if (pathOrUrl.empty()) return {};
  // An address on an earlier run of the service (another port) names the same path on this one.
  auto at = pathOrUrl.find("/v1/");
  if (pathOrUrl.rfind("http://", 0) == 0 || pathOrUrl.rfind("https://", 0) == 0) {
    // An absolute address without "/v1/" is not one of the service's, so it is left alone.
    if (at == std::string::npos) return pathOrUrl;
    // Keeps the part from "/v1/" on and puts the current service address before it: an old address
    // ending in "/v1/avatars/7" becomes cloudUrl() + "/v1/avatars/7".
    return cloudUrl() + pathOrUrl.substr(at);
  }
  if (pathOrUrl[0] == '/') return cloudUrl() + pathOrUrl;
  // A bare relative path gets the missing slash: "v1/x" and "/v1/x" give the same address.
  return cloudUrl() + "/" + pathOrUrl;
}

// ---- SDK, system, user info ----

void LocalHost::InitSDK(std::function<void(int)> ready) {
  EnsureRunObject();
  if (!accountLoaded_) {
    accountLoaded_ = true;
    if (auto a = HostAccount::Load(accountPath_)) account_ = *a;
  }
  auto self = weak_from_this();
  // The account is made (or known) first, so the game's first cloud call finds it; a service that cannot be
  // reached does not hold the game back.
  WithAccount([](bool, const std::string&) {});
  // Comes after WithAccount, which has loaded any stored account, so TakeInvite can recognise the
  // player's own code. If the account is still being made, the request waits for it. Clearing the
  // code keeps the next run's InitSDK from sending it again, as the options outlive a run.
  if (!options_.invite.empty()) {
    TakeInvite(options_.invite);
    options_.invite.clear();
  }
  // Reports ready with 0 after a fixed 0.2 seconds, whether or not the account has been made by
  // then. Cloud calls made earlier than the account queue up in WithAccount.
  engine::Timers::Add(this, kReadySeconds, [self, ready = std::move(ready)] {
    if (self.lock() && ready) ready(0);
  });
}

SystemInfo LocalHost::GetSystemInfoSync() {
  const engine::Vector2 px = engine::Application::screenSize();
  SystemInfo info;
  // With a ratio of 1 the sizes reported to the game are screen pixels, the same unit
  // CreateUserInfoButton expects for its area.
  info.pixelRatio = 1;
  info.screenWidth = info.windowWidth = px.x / info.pixelRatio;
  info.screenHeight = info.windowHeight = px.y / info.pixelRatio;
  return info;
}

std::shared_ptr<UserInfoButton> LocalHost::CreateUserInfoButton(int x, int y, int width, int height,
                                                                const std::string&, bool) {
  EnsureRunObject();
  auto button = std::make_shared<Button>();
  button->host = weak_from_this();
  if (account_.consent) {
    // The player allowed it before: the host answers at once, and lays no area over the game that would
    // take the player's first tap.
    buttons_.push_back(button);
    // The handler is not set yet, because the game calls OnTap after this function returns.
    // GiveUserInfo answers on a later frame, by which time it can be found.
    GiveUserInfo(button);
    return button;
  }
  // The area is given in screen pixels; the game's canvas is letterboxed into the screen.
  const engine::Letterbox lb = engine::ComputeLetterbox(engine::Application::screenSize());
  // Both corners are converted, not one corner and a size, so the letterbox's scaling reaches the
  // width and height too. For x = 100 and width = 50 the corners come from the pixels 100 and 150.
  const engine::Vector2 a = lb.ToCanvas({static_cast<float>(x), static_cast<float>(y)});
  const engine::Vector2 b = lb.ToCanvas({static_cast<float>(x + width), static_cast<float>(y + height)});
  auto* root = GameObject::Create("HostUserInfoButton");
  root->AddComponent<engine::Canvas>()->SetSortingOrder(8500);
  auto* hit = GameObject::Create("Area", root);
  // Anchors and pivot all at (0, 0) make the anchored position the corner itself, so a and b - a
  // can be used without any offset.
  hit->rect.SetAnchors({0, 0}, {0, 0});
  hit->rect.SetPivot({0, 0});
  hit->rect.SetAnchoredPosition(a);
  hit->rect.SetSizeDelta(b - a);
  auto* img = hit->AddComponent<engine::Image>();
  // Fully transparent, yet a raycast target: the player sees nothing, but the area still receives
  // the tap.
  img->SetColor({0, 0, 0, 0});
  img->SetRaycastTarget(true);
  std::weak_ptr<Button> weakButton = button;
  auto self = weak_from_this();
  auto* area = hit->AddComponent<engine::Button>();
  // Weak pointers keep the area in the scene from holding the host or the button alive; a tap
  // after either is gone does nothing.
  area->Listen(area->onClick, [self, weakButton] {
    auto h = self.lock();
    auto btn = weakButton.lock();
    if (h && btn) h->UserInfoTapped(btn);
  });
  button->area = root;
  buttons_.push_back(button);
  return button;
}

void LocalHost::UserInfoTapped(const std::shared_ptr<Button>& button) {
  if (account_.consent) {
    GiveUserInfo(button);
    return;
  }
  OpenConsentSheet(button);
}

// Sends the name and avatar on a later frame. The handler is looked up then, not now, so one set
// in the meantime is used, and a button released by then gets no answer.
void LocalHost::GiveUserInfo(const std::shared_ptr<Button>& button) {
  UserInfo info;
  info.nickName = account_.nickname.empty() ? "福猫玩家" : account_.nickname;
  info.avatarUrl = ServiceUrl(account_.avatarUrl);
  std::weak_ptr<Button> weak = button;
  Later([weak, info] {
    if (auto b = weak.lock(); b && b->handler) b->handler(info);
  });
}

void LocalHost::OpenConsentSheet(std::shared_ptr<Button> button) {
  // A tap while the sheet is already open keeps that sheet and just changes which button gets the
  // answer.
  consentFor_ = std::move(button);
  if (!consentSheet_) consentSheet_ = OpenConsentSheetUI(*this, account_.nickname, "");
  if (earlyConsent_) {
    // An answer given beforehand by AnswerConsent is used up here, with the sheet already open, so
    // it takes the same path as a real one.
    bool allow = *earlyConsent_;
    earlyConsent_.reset();
    ConsentAnswered(allow);
  }
}

void LocalHost::AnswerConsent(bool allow) {
  if (consentSheet_) {
    ConsentAnswered(allow);
    return;
  }
  // The host remembers an earlier consent and opens no sheet: nothing to answer.
  if (!account_.consent) earlyConsent_ = allow;
}

void LocalHost::ConsentAnswered(bool allow) {
  if (consentSheet_) GameObject::Destroy(consentSheet_);
  consentSheet_ = nullptr;
  // The button is taken out of the member before anything is answered, so the host has no consent
  // pending while the rest runs. The local pointer also keeps the button alive through Destroy
  // below.
  auto button = std::move(consentFor_);
  consentFor_.reset();
  if (allow) {
    account_.consent = true;
    if (account_.valid()) account_.Save(accountPath_);
    if (button) GiveUserInfo(button);
    return;
  }
  Debug::Log("host: 用户拒绝授权");
  // The host's button serves one tap: a refusal takes it away too, so it no longer covers the game.
  if (button) button->Destroy();
}

// Each pointer is compared first, so a late notice from a sheet that has been replaced does not
// clear the pointer to its successor.
void LocalHost::SheetGone(GameObject* sheet) {
  if (consentSheet_ == sheet) consentSheet_ = nullptr;
  if (shareSheet_ == sheet) shareSheet_ = nullptr;
  if (friendsOverlay_ == sheet) friendsOverlay_ = nullptr;
}

// ---- the cloud ----

void LocalHost::WithAccount(std::function<void(bool, const std::string&)> then) {
  if (!accountLoaded_) {
    accountLoaded_ = true;
    if (auto a = HostAccount::Load(accountPath_)) account_ = *a;
  }
  // With a valid account the continuation runs at once, inside this call. Otherwise it is queued
  // and runs when the service has answered, so callers must be ready for both.
  if (account_.valid()) {
    then(true, {});
    return;
  }
  accountWaiters_.push_back(std::move(then));
  // One creation request serves all waiters; a second one in parallel could make a second account.
  if (accountPending_) return;
  accountPending_ = true;
  HttpRequest request;
  request.method = "POST";
  request.url = cloudUrl() + "/v1/accounts";
  request.body = "{}";
  auto self = weak_from_this();
  HttpWorker::Shared().Send(std::move(request), [self](const HttpResponse& r) {
    auto h = self.lock();
    if (!h) return;
    // Cleared on failure as well, so the next call that needs an account tries again.
    h->accountPending_ = false;
    std::string error;
    // With exceptions turned off, a malformed body gives a discarded value that is no object, and
    // the code takes the failure branch.
    auto j = json::parse(r.body, nullptr, false);
    if (r.ok() && j.is_object() && j.contains("token") && j["token"].is_string()) {
      auto str = [&](const char* k) { return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : ""; };
      h->account_.token = j["token"].get<std::string>();
      h->account_.nickname = str("nickname");
      h->account_.avatarUrl = str("avatarUrl");
      h->account_.inviteCode = str("inviteCode");
      h->account_.consent = false;
      // Another game of the player may have made the account meanwhile: the file's account is the player's.
      if (auto made = HostAccount::Load(h->accountPath_))
        h->account_ = *made;
      else if (h->account_.Save(h->accountPath_))
        Debug::Log("host: 新的宿主账号 {0}", h->account_.nickname);
    } else {
      error = r.ok() ? std::string("the service answered no account") : r.ErrorText();
      Debug::LogWarning("host: 无法创建宿主账号: {0}", error);
    }
    // The list is moved out before the waiters run, because a waiter may call WithAccount again
    // and add to the member while this loop is going.
    auto waiters = std::move(h->accountWaiters_);
    h->accountWaiters_.clear();
    for (auto& w : waiters) w(error.empty(), error);
  });
}

void LocalHost::Request(const std::string& method, const std::string& path, std::string body,
                        std::function<void(const HttpResponse&)> done, bool retried) {
  // The continuation owns copies of the method, path and body, since it may run long after the
  // caller's strings are gone and the body is needed again for a retry.
  auto self = weak_from_this();
  WithAccount([self, method, path, body = std::move(body), done = std::move(done), retried](bool ok,
                                                                                          const std::string& error) {
    auto h = self.lock();
    if (!h) return;
    if (!ok) {
      // A missing account is presented as a response with status 0 and an error text, so `done`
      // treats it like a failed connection.
      HttpResponse r;
      r.error = error;
      done(r);
      return;
    }
    HttpRequest request;
    request.method = method;
    request.url = h->cloudUrl() + path;
    request.body = body;
    request.headers.push_back("Authorization: Bearer " + h->account_.token);
    // The token is captured as it was when sent. If two calls get 401 for the same token, the
    // first replaces the account; the second sees a different token in account_ and simply repeats
    // with it.
    HttpWorker::Shared().Send(std::move(request), [self, method, path, body, done, retried,
                                                   token = h->account_.token](const HttpResponse& r) {
      auto live = self.lock();
      if (!live) return;
      if (r.status == 401 && !retried) {
        // The service does not know this account (another service, or its data was wiped): never silently.
        if (live->account_.token == token)
          live->account_ = HostAccount::Refused(live->accountPath_, token, live->cloudUrl());
        // Goes through WithAccount again, which makes a new account if the refusal left no valid
        // one. `retried` is now true, so a second 401 goes to the caller instead of looping.
        live->Request(method, path, body, done, true);
        return;
      }
      done(r);
    });
  });
}

// Turns a response into the game's callbacks. On failure the service's own errMsg is added to the
// transport's text: a 404 whose body has the errMsg "no such name" gives "HTTP 404: no such name".
void LocalHost::Answer(const HttpResponse& r, const Callbacks& callbacks) {
  if (r.ok()) {
    Run(callbacks, true, r.body);
    return;
  }
  std::string message = r.ErrorText();
  auto j = json::parse(r.body, nullptr, false);
  if (j.is_object() && j.contains("errMsg") && j["errMsg"].is_string())
    message += ": " + j["errMsg"].get<std::string>();
  Run(callbacks, false, message);
}

void LocalHost::CloudInit(const std::string& env, bool) {
  cloudStarted_ = true;
  // The environment id is an account of the game: whether it is set is told, never its value.
  Debug::Log("host: 云开发已启动{0}", env.empty() ? "（未设置环境）" : "");
}

void LocalHost::CallFunction(const std::string& name, const std::string& data, Callbacks callbacks) {
  if (!cloudStarted_) {
    // Fails on a later frame like a real answer would, so the game's handlers never run inside its
    // own call.
    Later([callbacks] { Run(callbacks, false, "cloud.callFunction:fail the cloud is not started"); });
    return;
  }
  ++cloudCalls_;
  auto self = weak_from_this();
  // Empty data is sent as "{}", so the body is still a JSON object.
  Request("POST", "/v1/functions/" + name, data.empty() ? "{}" : data,
          [self, callbacks = std::move(callbacks)](const HttpResponse& r) {
            auto h = self.lock();
            if (!h) return;
            // Counted down before the callbacks, so a handler that reads cloudCallsInFlight no
            // longer finds this call in it.
            --h->cloudCalls_;
            // A refused conditional write is the function's result (the cloud's record), not a failure.
            if (r.error.empty() && r.status == 409) {
              Run(callbacks, true, r.body);
              return;
            }
            h->Answer(r, callbacks);
          });
}

void LocalHost::SetUserCloudStorage(const std::vector<KeyValue>& values, Callbacks callbacks) {
  json list = json::array();
  // The two pairs in braces become one JSON object with the members "key" and "value", so the list
  // is an array of such objects in the order given.
  for (const auto& kv : values) list.push_back({{"key", kv.key}, {"value", kv.value}});
  ++cloudCalls_;
  auto self = weak_from_this();
  Request("PUT", "/v1/cloud-values", json{{"KVDataList", list}}.dump(),
          [self, callbacks = std::move(callbacks)](const HttpResponse& r) {
            auto h = self.lock();
            if (!h) return;
            --h->cloudCalls_;
            // Unlike in CallFunction, a 409 is not treated as a result here and goes to the fail
            // handler.
            h->Answer(r, callbacks);
          });
}

void LocalHost::TakeInvite(const std::string& code) {
  if (!PlainCode(code)) {
    Debug::LogWarning("host: 邀请码无效");
    return;
  }
  if (code == account_.inviteCode) {
    Debug::LogWarning("host: 不能邀请自己");
    return;
  }
  ++cloudCalls_;
  auto self = weak_from_this();
  Request("POST", "/v1/friends", json{{"inviteCode", code}}.dump(), [self](const HttpResponse& r) {
    auto h = self.lock();
    if (!h) return;
    --h->cloudCalls_;
    if (r.ok())
      Debug::Log("host: 已通过邀请成为好友");
    else
      Debug::LogWarning("host: 邀请未能接受: {0}", r.ErrorText());
  });
}

void LocalHost::SetCloudReachable(bool reachable) {
  // The trailing slash ends the prefix after the port, so blocking port 80 does not also block
  // 8080 on the same machine. An empty prefix lifts the block.
  HttpWorker::Shared().SetUnreachable(reachable ? std::string() : cloudUrl() + "/");
}

// ---- friends ranking ----

void LocalHost::ShowFriendsRanking(engine::Rect area) {
  HideFriendsRanking();
  friendsOverlay_ = OpenFriendsOverlayUI(*this, area);
  const int request = ++friendsRequest_;
  ++cloudCalls_;
  auto self = weak_from_this();
  Request("GET", "/v1/friends/ranking?key=score", {}, [self, request, area](const HttpResponse& r) {
    auto h = self.lock();
    if (!h) return;
    --h->cloudCalls_;
    if (request != h->friendsRequest_ || !h->friendsOverlay_) return; // hidden meanwhile
    if (!r.ok()) {
      Debug::LogWarning("host: 好友排行无法获取: {0}", r.ErrorText());
      FillFriendsOverlayUI(*h, h->friendsOverlay_, {});
      return;
    }
    h->FillFriends(area, r.body);
  });
}

// Reads the ranking leniently: the body may be an array itself or an object holding one, and the
// first matching key wins. An unrecognised body is logged and gives an empty list.
void LocalHost::FillFriends(engine::Rect, const std::string& body) {
  auto j = json::parse(body, nullptr, false);
  const json* list = nullptr;
  if (j.is_array()) list = &j;
  for (const char* key : {"data", "ranking", "friends", "list"})
    if (!list && j.is_object() && j.contains(key) && j[key].is_array()) list = &j[key];
  std::vector<FriendRow> rows;
  if (list) {
    for (const auto& e : *list) {
      // An entry that is no object is left out, and the others still appear.
      if (!e.is_object()) continue;
      auto str = [&](std::initializer_list<const char*> keys) {
        for (const char* k : keys)
          if (e.contains(k) && e[k].is_string()) return e[k].get<std::string>();
        return std::string();
      };
      FriendRow row;
      row.nickname = str({"nickname", "nickName"});
      row.avatarUrl = str({"avatarUrl", "avatar"});
      // The first of the two keys present decides, even if its type is unusable. {"value": "120"}
      // gives 120, while {"value": null, "score": 50} stops at "value" and stays 0.
      for (const char* k : {"value", "score"}) {
        if (!e.contains(k)) continue;
        if (e[k].is_number_integer()) row.value = e[k].get<int>();
        if (e[k].is_string()) row.value = std::atoi(e[k].get<std::string>().c_str());
        break;
      }
      for (const char* k : {"self", "isSelf", "me"})
        if (e.contains(k) && e[k].is_boolean()) row.self = e[k].get<bool>();
      rows.push_back(std::move(row));
    }
  } else {
    Debug::LogWarning("host: 好友排行的回答无法识别");
  }
  // Highest value first; the stable sort keeps the service's order among equals. Values 30, 50, 30
  // become 50, then the two 30s as they came.
  std::stable_sort(rows.begin(), rows.end(), [](const FriendRow& a, const FriendRow& b) { return a.value > b.value; });
  FillFriendsOverlayUI(*this, friendsOverlay_, rows);
}

void LocalHost::HideFriendsRanking() {
  // Raised even when no overlay is open, so an answer still on its way cannot fill one opened
  // later.
  ++friendsRequest_;
  if (friendsOverlay_) GameObject::Destroy(friendsOverlay_);
  friendsOverlay_ = nullptr;
}

// ---- sharing ----

void LocalHost::SetDefaultShareMessage(const std::string& title, const std::string& imageUrl) {
  shareTitle_ = title;
  shareImage_ = imageUrl;
}

std::string LocalHost::InviteLink() const {
  // Until the account has an invite code, "-" takes its place in the link.
  return "blessing-host://invite/" + (account_.inviteCode.empty() ? std::string("-") : account_.inviteCode);
}

void LocalHost::ShareAppMessage(const std::string& title, const std::string& imageUrl) {
  if (shareSheet_) GameObject::Destroy(shareSheet_);
  // The game names its share pictures by file ("Share/share1.png"); the service serves them by that name.
  std::string picture = imageUrl.empty() ? shareImage_ : imageUrl;
  if (picture.find("://") == std::string::npos && picture.rfind("/v1/", 0) != 0)
    picture = "/v1/share/" + fs::path(picture).filename().string();
  // Any sheet still open was destroyed above, so there is one at most. A picture given as
  // "Share/share1.png" has become "/v1/share/share1.png" by now, and ServiceUrl puts the service
  // address before it.
  shareSheet_ = OpenShareSheetUI(*this, title.empty() ? shareTitle_ : title, ServiceUrl(picture), account_.inviteCode);
  if (earlyShare_) {
    bool confirm = *earlyShare_;
    earlyShare_.reset();
    ShareAnswered(confirm);
  }
}

void LocalHost::AnswerShare(bool confirm) {
  // With no sheet open the answer is kept for the next one; a second early answer overwrites the
  // first.
  if (shareSheet_)
    ShareAnswered(confirm);
  else
    earlyShare_ = confirm;
}

void LocalHost::ShareAnswered(bool confirm) {
  if (shareSheet_) GameObject::Destroy(shareSheet_);
  shareSheet_ = nullptr;
  if (!confirm) {
    Debug::Log("host: 取消分享");
    return;
  }
  // The link is copied on a confirmation alone; a cancelled share leaves the clipboard as it was.
  engine::Clipboard::SetText(InviteLink());
  Debug::Log("host: 邀请链接已复制");
}

// ---- video ----

std::shared_ptr<RewardedVideoAd> LocalHost::CreateRewardedVideoAd(const std::string& adUnitId) {
  auto ad = std::make_shared<VideoAd>();
  ad->host = weak_from_this();
  ad->adUnitId = adUnitId;
  return ad;
}

void LocalHost::VideoEnded(const std::shared_ptr<VideoAd>& ad, VideoMode how) {
  // Cleared before the handlers run, since Show refuses to start while this ad still has an
  // overlay.
  ad->overlay = nullptr;
  switch (how) {
  case VideoMode::Complete:
    if (ad->onClose) ad->onClose(true);
    break;
  case VideoMode::Skip:
    if (ad->onClose) ad->onClose(false);
    break;
  // An error calls onError alone, so a game that waits just for onClose hears nothing of it.
  case VideoMode::Error:
    if (ad->onError) ad->onError("video playback failed (1004)");
    break;
  }
}

// ---- files and album ----

std::string LocalHost::UserDataPath() {
  const fs::path dir = fs::path(engine::Application::persistentDataPath()) / "host" / "usr";
  std::error_code ec;
  // The error code overload does not throw when the directory cannot be made; the path is returned
  // anyway, and a later write reports the failure.
  fs::create_directories(dir, ec);
  return dir.string();
}

void LocalHost::WriteFile(const std::string& path, std::vector<std::uint8_t> bytes, const std::string& encoding,
                          Callbacks callbacks) {
  // A mini game writes inside its own user data directory only.
  const fs::path root = fs::path(UserDataPath()).lexically_normal();
  // Resolves ".." in the text of the path before comparing, so "usr/../x" counts as "x" next to
  // the directory, not as a file in it.
  const fs::path target = fs::path(path).lexically_normal();
  // Compares whole path parts, not characters: "usr2/a" shares the letters of "usr" but stops at
  // the differing part. The target lies inside when the root is used up and the target has parts
  // left, so the directory itself is refused too.
  auto [r, t] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  std::string error;
  if (r != root.end() || t == target.end()) error = "writeFile:fail permission denied, outside the user data directory";
  if (error.empty() && encoding != "binary") error = "writeFile:fail unsupported encoding " + encoding;
  if (error.empty()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, which flushes the buffer. A failed open, write or flush leaves the
    // stream in a failed state, so this one test covers all three.
    if (!out) error = "writeFile:fail cannot write " + target.string();
  }
  Later([callbacks, error] { Run(callbacks, error.empty(), error.empty() ? "writeFile:ok" : error); });
}

void LocalHost::SaveImageToPhotosAlbum(const std::string& filePath, Callbacks callbacks) {
  std::string error;
  const std::string saved = SaveToPictures(filePath, std::chrono::system_clock::now(), error);
  if (!saved.empty()) Debug::Log("host: 图片已存入相册 {0}", saved);
  // An empty saved path means failure, with the reason in `error`. Both are copied into the lambda
  // because it runs after this function has returned.
  Later([callbacks, ok = !saved.empty(), error] {
    Run(callbacks, ok, ok ? "saveImageToPhotosAlbum:ok" : "saveImageToPhotosAlbum:fail " + error);
  });
}

// ---- keyboard ----

void LocalHost::ShowKeyboard(const std::string& defaultValue, int, bool, const std::string&) {
  EnsureRunObject();
  keyboardShown_ = true;
  // Sets the starting point for HostRun's comparison, so an input event comes only when the
  // field's text differs from the default value.
  if (auto* run = runObject_->GetComponent<HostRun>()) run->lastTyped = defaultValue;
}

// Just stops the polling: closing from the game's side fires neither confirm nor complete.
void LocalHost::HideKeyboard() { keyboardShown_ = false; }
void LocalHost::OnKeyboardInput(std::function<void(const std::string&)> h) { onKeyInput_.push_back(std::move(h)); }
void LocalHost::OnKeyboardConfirm(std::function<void(const std::string&)> h) { onKeyConfirm_.push_back(std::move(h)); }
void LocalHost::OnKeyboardComplete(std::function<void(const std::string&)> h) {
  onKeyComplete_.push_back(std::move(h));
}

// ---- storage: the same store as the device flavour ----

int LocalHost::GetStorageInt(const std::string& key, int d) { return engine::PlayerPrefs::GetInt(key, d); }
void LocalHost::SetStorageInt(const std::string& key, int v) { engine::PlayerPrefs::SetInt(key, v); }
std::string LocalHost::GetStorageString(const std::string& key, const std::string& d) {
  return engine::PlayerPrefs::GetString(key, d);
}
void LocalHost::SetStorageString(const std::string& key, const std::string& v) { engine::PlayerPrefs::SetString(key, v); }
bool LocalHost::HasStorageKey(const std::string& key) { return engine::PlayerPrefs::HasKey(key); }

// ---- hide and show ----

void LocalHost::OnHide(std::function<void(const std::string&)> h) {
  // Without the run object no focus change would reach the host, so registering a handler makes
  // sure it exists.
  EnsureRunObject();
  onHide_.push_back(std::move(h));
}
void LocalHost::OnShow(std::function<void(const std::string&)> h) {
  EnsureRunObject();
  onShow_.push_back(std::move(h));
}
void LocalHost::OnAudioResume(std::function<void(const std::string&)> h) {
  EnsureRunObject();
  onAudioResume_.push_back(std::move(h));
}

void LocalHost::FireAll(std::vector<std::function<void(const std::string&)>>& handlers, const std::string& result) {
  // Handlers registered during the loop go to the member list and are first called at the next
  // event.
  auto snapshot = handlers; // a handler may register another
  for (auto& h : snapshot)
    if (h) h(result);
}

void LocalHost::Hide() {
  // Losing the focus twice in a row fires the handlers once, until a Show comes between.
  if (hidden_) return;
  hidden_ = true;
  FireAll(onHide_, "onHide:ok");
}

void LocalHost::Show() {
  if (!hidden_) return;
  hidden_ = false;
  // The show handlers run before the audio ones, so the game is back in the foreground by the time
  // it is told to resume its sound.
  FireAll(onShow_, "onShow:ok");
  FireAll(onAudioResume_, "onAudioInterruptionEnd:ok");
}

void LocalHost::Quit() {
  hidden_ = false; // quitting is a hide even right after one
  Hide();
  // Runs after Hide so that requests started by the hide handlers, such as a last save, get up to
  // one second as well. WaitIdle also hands out the answers that came in that time.
  if (!HttpWorker::Shared().WaitIdle(std::chrono::seconds(1)))
    Debug::LogWarning("host: 退出时仍有 {0} 个请求未完成", HttpWorker::Shared().inFlight());
}

} // namespace host
