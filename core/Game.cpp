/*
 * Finds the run's game from an object or component through the context that object carries, and
 * passes calls on to whichever service was handed over. Each forwarding method tests its service
 * pointer on every call, so a service may be handed over after the game is made. Store write
 * failures travel the other way, from PlayerPrefs back into this game's store.
 */
#include "core/Game.h"

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/PlayerPrefs.h"

// The failure handler captures this game, so it must not outlive it. A game that never registered
// one leaves PlayerPrefs alone.
Game::~Game() {
  if (catching_) engine::PlayerPrefs::SetFailureHandler(nullptr);
}

// Answers null for a null object, for one without a context, and for a context of another type.
Game* Game::Of(const engine::GameObject* object) { return object ? dynamic_cast<Game*>(object->context()) : nullptr; }

Game* Game::Of(const engine::Component& component) { return Of(component.gameObject()); }

UIManager* Game::ScreensOf(const engine::Component& component) {
  Game* game = Of(component);
  return game ? &game->ui : nullptr;
}

// Calling this again, as each GameInit does, just sets an equivalent handler.
void Game::CatchStoreFailures() {
  catching_ = true;
  engine::PlayerPrefs::SetFailureHandler([this](const std::string&, bool diskFull) { store.OnStoreFailed(diskFull); });
}

// The leading :: picks the free function; without it the name would find this member.
void Game::ShowTips(const std::string& content) const { ::ShowTips(services, content); }

void Game::ShowNextRewardAds(std::function<void()> reward) const {
  if (services.ads) services.ads->ShowNextRewardAds(std::move(reward));
}

bool Game::IsWebGL() { return engine::Application::platform() == "host"; }

Game::TimePoint Game::Now() const { return services.clock ? services.clock->Now() : std::chrono::system_clock::now(); }

Game::TimePoint NowOf(const Game* game) { return game ? game->Now() : std::chrono::system_clock::now(); }

engine::Task Game::CaptureByUI(engine::Rect UIRect, std::string mFileName,
                               std::function<void(const std::string&)> callback, TextureFormat format) const {
  if (HostService* h = services.host) return h->CaptureByUI(UIRect, std::move(mFileName), std::move(callback), format);
  return {}; // an empty task: starting it does nothing
}

void Game::SaveImgToAlbum(const std::string& filePath) const {
  if (HostService* h = services.host) h->SaveImgToAlbum(filePath);
}

void Game::InitWXSDK() const {
  if (HostService* h = services.host) h->InitWXSDK();
}

void Game::OnShareClick() const {
  if (HostService* h = services.host) h->OnShareClick();
}

void Game::ShowHostRewardedVideo(std::function<void()> reward) const {
  if (HostService* h = services.host) h->ShowHostRewardedVideo(std::move(reward));
}

// Without a host service `done` is dropped, never called, so no caller may depend on it running.
void Game::CallSetAreaRank(std::function<void()> done) const {
  if (HostService* h = services.host) h->CallSetAreaRank(std::move(done));
}

void Game::CallGetAreaRank(std::function<void(std::optional<std::vector<RankData>>)> callback) const {
  if (HostService* h = services.host) h->CallGetAreaRank(std::move(callback));
}

void Game::SetUserCloudStorage() const {
  if (HostService* h = services.host) h->SetUserCloudStorage();
}

std::vector<LocalBackup> Game::LocalBackups() const {
  return services.host ? services.host->LocalBackups() : std::vector<LocalBackup>{};
}

bool Game::HasLocalBackup() const { return !LocalBackups().empty(); }

bool Game::RestoreLocalBackup() const { return services.host && services.host->RestoreLocalBackup(); }
