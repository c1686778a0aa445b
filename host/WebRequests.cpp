/*
 * Fetches a text or a picture by its address and hands it to callbacks. Get and GetTexture first
 * make sure there is a runner, then send the request to the shared worker with an answer handler
 * wrapped by OnRunner. A picture passes a check of its PNG header, is written to a cache file and
 * becomes a sprite that names this file. The static runner is the state they share: Init sets it,
 * its OnDestroy clears it.
 */
#include "host/WebRequests.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "host/HttpWorker.h"

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

WebRequests::Runner* WebRequests::runner = nullptr;

namespace {

// Each request is tied to the runner that started it: a runner gone (the run ended) takes its answers along.
template <class F> auto OnRunner(WebRequests::Runner* owner, F f) {
  return [owner, f = std::move(f)](const host::HttpResponse& r) {
    // The pointers are only compared, never followed, because owner may have been destroyed by
    // now.
    if (WebRequests::runner != owner || !owner) return;
    f(r);
  };
}

// The counter gives each download its own file, even for the same address: one ends in "-1.png",
// the next in "-2.png". A folder that cannot be made is not reported here; the write in GetTexture
// fails then.
std::string CacheFile(const std::string& url) {
  static std::atomic<unsigned> counter{0};
  const auto dir = std::filesystem::path(engine::Application::persistentDataPath()) / "host" / "cache";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / fmt::format("web-{:016x}-{}.png", std::hash<std::string>{}(url), ++counter)).string();
}

} // namespace

void WebRequests::Runner::OnDestroy() {
  // Only the current runner clears the pointer, so an older one cannot take away its successor.
  if (runner == this) runner = nullptr;
}

void WebRequests::Init() {
  if (runner) return;
  auto* object = engine::GameObject::Create("WebRequests");
  runner = object->AddComponent<Runner>();
}

void WebRequests::Get(const std::string& url, const std::function<void(const std::string&)>& onError,
                      const std::function<void(const std::string&)>& onSuccess) {
  Init();
  host::HttpRequest request;
  request.url = url;
  host::HttpWorker::Shared().Send(std::move(request), OnRunner(runner, [onError, onSuccess](const host::HttpResponse& r) {
    if (!r.ok()) {
      if (onError) onError(r.ErrorText());
      return;
    }
    if (onSuccess) onSuccess(r.body);
  }));
}

// Reads the header alone, not the image data. The 33 bytes are the signature (8) and the whole
// IHDR chunk: length 4, type 4, data 13, checksum 4. On false, width and height are left
// untouched.
bool WebRequests::PngSize(const std::string& bytes, int& width, int& height) {
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 33 || bytes.compare(0, 8, reinterpret_cast<const char*>(sig), 8) != 0 ||
      bytes.compare(12, 4, "IHDR") != 0)
    return false;
  // Big-endian: 00 00 02 80 gives 640. Without the step through unsigned char, a byte such as 0x80
  // could be extended with its sign and spoil the higher bits.
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
  };
  const uint32_t w = be32(16), h = be32(20);
  if (w == 0 || h == 0 || w > 8192 || h > 8192) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

void WebRequests::GetTexture(const std::string& url, const std::function<void(const std::string&)>& onError,
                             const std::function<void(std::shared_ptr<WebTexture>)>& onSuccess) {
  Init();
  host::HttpRequest request;
  request.url = url;
  host::HttpWorker::Shared().Send(
      std::move(request), OnRunner(runner, [url, onError, onSuccess](const host::HttpResponse& r) {
        if (!r.ok()) {
          if (onError) onError(r.ErrorText());
          return;
        }
        auto texture = std::make_shared<WebTexture>();
        if (!PngSize(r.body, texture->width, texture->height)) {
          if (onError) onError("the answer is no PNG picture");
          return;
        }
        texture->file = CacheFile(url);
        std::ofstream out(texture->file, std::ios::binary | std::ios::trunc);
        out.write(r.body.data(), static_cast<std::streamsize>(r.body.size()));
        out.close();
        // Checked after close, so one test covers a failed open, write or final flush.
        if (!out) {
          if (onError) onError("the picture cannot be kept in " + texture->file);
          return;
        }
        auto sprite = std::make_shared<engine::Sprite>();
        sprite->name = url;
        sprite->file = texture->file;
        sprite->width = texture->width;
        sprite->height = texture->height;
        texture->sprite = std::move(sprite);
        if (onSuccess) onSuccess(std::move(texture));
      }));
}
