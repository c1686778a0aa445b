#include "online/HostBridge.h"

#include "engine/GameObject.h"
#include "host/HostPlatform.h"

HostBridge& HostBridge::Of(GameManager& gm) {
  auto* bridge = gm.GetComponent<HostBridge>();
  if (!bridge) {
    bridge = gm.gameObject()->AddComponent<HostBridge>();
    bridge->gm_ = &gm;
  }
  return *bridge;
}

HostBridge* HostBridge::Current() {
  GameManager* gm = GameManager::instance();
  return gm ? &Of(*gm) : nullptr;
}

HostService& HostBridgeService() {
  struct Service final : HostService {
    void SetUserCloudStorage() override {
      if (HostBridge* b = HostBridge::Current()) b->SetUserCloudStorage();
    }
    void InitWXSDK() override {
      if (HostBridge* b = HostBridge::Current()) b->InitWXSDK();
    }
    void OnShareClick() override {
      if (HostBridge* b = HostBridge::Current()) b->OnShareClick();
    }
    void ShowHostRewardedVideo(std::function<void()> reward) override {
      if (HostBridge* b = HostBridge::Current()) b->ShowHostRewardedVideo(std::move(reward));
    }
    void CallSetAreaRank(std::function<void()> done) override {
      if (HostBridge* b = HostBridge::Current()) b->CallSetAreaRank(std::move(done));
    }
    void CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback) override {
      if (HostBridge* b = HostBridge::Current()) b->CallGetAreaRank(std::move(callback));
    }
    engine::Task CaptureByUI(engine::Rect UIRect, std::string mFileName, Text callback,
                             TextureFormat format) override {
      if (HostBridge* b = HostBridge::Current())
        return b->CaptureByUI(UIRect, std::move(mFileName), std::move(callback), format);
      return {}; // no game running: an empty task
    }
    void SaveImgToAlbum(const std::string& filePath) override {
      if (HostBridge* b = HostBridge::Current()) b->SaveImgToAlbum(filePath);
    }
    std::vector<LocalBackup> LocalBackups() override { return HostBridge::LocalBackups(); }
    bool RestoreLocalBackup() override {
      HostBridge* b = HostBridge::Current();
      return b && b->RestoreLocalBackup();
    }
    bool CallFunction(const std::string& name, const std::string& body, Text success, Text fail) override {
      host::HostPlatform* h = host::Current();
      if (!h) return false;
      host::Callbacks cb;
      cb.success = std::move(success);
      cb.fail = std::move(fail);
      h->CallFunction(name, body, std::move(cb));
      return true;
    }
  };
  static Service service;
  return service;
}
