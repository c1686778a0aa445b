/*
 * Connects the core and the input fields with the host of the run. A call that needs the bridge
 * asks Bridge() each time, which finds the manager's bridge or makes it; while there is no manager
 * the call does nothing or returns an empty result. CallFunction goes straight to the platform
 * instead. The service's constructor and destructor mark the run: one resets the local host and
 * installs the keyboard, the other takes both keyboard and pending answers away.
 */
#include "online/HostBridge.h"

#include "engine/GameObject.h"
#include "host/HostPlatform.h"
#include "host/HttpWorker.h"
#include "host/LocalHost.h"

HostBridge& HostBridge::Of(GameManager& gm) {
  auto* bridge = gm.GetComponent<HostBridge>();
  if (!bridge) {
    bridge = gm.gameObject()->AddComponent<HostBridge>();
    // Set at once after the component is made, as the bridge's methods reach the manager and the
    // game through it.
    bridge->gm_ = &gm;
  }
  return *bridge;
}

// The keyboard holds a bare pointer to the host; platform_ in the same service keeps that host
// alive.
HostBridgeService::HostBridgeService(Game& game, std::shared_ptr<host::HostPlatform> platform)
    : game_(game), platform_(std::move(platform)) {
  if (auto* local = dynamic_cast<host::LocalHost*>(platform_.get())) local->ResetForNewRun();
  Inputs::SetHostKeyboard(&keyboard_);
}

HostBridgeService::~HostBridgeService() {
  // If another keyboard has been installed meanwhile, it stays.
  if (Inputs::hostKeyboard() == &keyboard_) Inputs::SetHostKeyboard(nullptr);
  host::HttpWorker::NextRun(); // the requests of the run that ended answer nobody
}

host::HostPlatform* HostOf(const Game* game) {
  const auto* service = game ? dynamic_cast<const HostBridgeService*>(game->services.host) : nullptr;
  return service ? service->platform() : nullptr;
}

void HostKeyboardBridge::ShowKeyboard(const std::string& defaultValue, int maxLength, bool multiple,
                                      const std::string& confirmType) {
  if (!platform_) return;
  // The host's events are connected at the first show and not again at later ones; they reach the
  // fields through the three events of this object.
  if (!wired_) {
    wired_ = true;
    platform_->OnKeyboardInput([this](const std::string& t) { onInput.Invoke(t); });
    platform_->OnKeyboardConfirm([this](const std::string& t) { onConfirm.Invoke(t); });
    platform_->OnKeyboardComplete([this](const std::string& t) { onComplete.Invoke(t); });
  }
  platform_->ShowKeyboard(defaultValue, maxLength, multiple, confirmType);
}

void HostKeyboardBridge::HideKeyboard() {
  if (platform_) platform_->HideKeyboard();
}

HostBridge* HostBridgeService::Bridge() const { return game_.manager ? &HostBridge::Of(*game_.manager) : nullptr; }

void HostBridgeService::SetUserCloudStorage() {
  if (HostBridge* b = Bridge()) b->SetUserCloudStorage();
}
void HostBridgeService::InitWXSDK() {
  if (HostBridge* b = Bridge()) b->InitWXSDK();
}
void HostBridgeService::OnShareClick() {
  if (HostBridge* b = Bridge()) b->OnShareClick();
}
// Without a manager the reward is dropped and never runs; the same holds for the callbacks of the
// two ranking calls below.
void HostBridgeService::ShowHostRewardedVideo(std::function<void()> reward) {
  if (HostBridge* b = Bridge()) b->ShowHostRewardedVideo(std::move(reward));
}
void HostBridgeService::CallSetAreaRank(std::function<void()> done) {
  if (HostBridge* b = Bridge()) b->CallSetAreaRank(std::move(done));
}
void HostBridgeService::CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback) {
  if (HostBridge* b = Bridge()) b->CallGetAreaRank(std::move(callback));
}
engine::Task HostBridgeService::CaptureByUI(engine::Rect UIRect, std::string mFileName, Text callback,
                                            TextureFormat format) {
  if (HostBridge* b = Bridge()) return b->CaptureByUI(UIRect, std::move(mFileName), std::move(callback), format);
  return {}; // no manager in the run: an empty task
}
void HostBridgeService::SaveImgToAlbum(const std::string& filePath) {
  if (HostBridge* b = Bridge()) b->SaveImgToAlbum(filePath);
}
std::vector<LocalBackup> HostBridgeService::LocalBackups() { return HostBridge::LocalBackups(); }
bool HostBridgeService::RestoreLocalBackup() {
  HostBridge* b = Bridge();
  return b && b->RestoreLocalBackup();
}
// False means there is no host, and neither callback runs. True says only that the call was passed
// on; its result comes through success or fail.
bool HostBridgeService::CallFunction(const std::string& name, const std::string& body, Text success, Text fail) {
  host::HostPlatform* h = platform();
  if (!h) return false;
  host::Callbacks cb;
  cb.success = std::move(success);
  cb.fail = std::move(fail);
  h->CallFunction(name, body, std::move(cb));
  return true;
}
