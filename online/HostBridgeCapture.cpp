// The bridge's capture of a screen area into a PNG file and the album save, for the wish screens.
#include "online/HostBridge.h"

#include "core/GameManager.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Widgets.h"
#include "host/HostAlbum.h"
#include "host/HostPlatform.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

using engine::Debug;
namespace fs = std::filesystem;

namespace {

// A screen area as a picture at the canvas's own scale (one pixel per canvas unit), the same size at any
// window size; whole units, the fraction cut off: an area of 300.7 x 200.2 units gives a 300 x 200 picture.
std::vector<uint8_t> CapturePNG(engine::Rect screenRect, TextureFormat format) {
  const engine::Letterbox lb = engine::ComputeLetterbox(engine::Application::screenSize());
  const engine::Vector2 topLeft = lb.ToCanvas({screenRect.x, screenRect.y});
  // The tolerance keeps a whole size that went through the window's scale and back whole.
  const int width = static_cast<int>(screenRect.w / lb.scale + 1e-3f);
  const int height = static_cast<int>(screenRect.h / lb.scale + 1e-3f);
  if (width <= 0 || height <= 0) {
    Debug::LogError("CaptureByUI: 截图区域为空 {0}x{1}", screenRect.w, screenRect.h);
    return {};
  }
  auto shot = engine::ScreenCapture::Capture({topLeft.x, topLeft.y, static_cast<float>(width), static_cast<float>(height)});
  if (!shot) return {};
  // The renderer rounds the rectangle's corners to whole units, which can give one more than the cut size.
  const int w = std::min(width, shot->width), h = std::min(height, shot->height);
  auto pixels = std::make_shared<engine::Texture>();
  pixels->width = w;
  pixels->height = h;
  pixels->rgba.resize(engine::RgbaBytes(w, h));
  for (int y = 0; y < h; ++y)
    std::memcpy(pixels->rgba.data() + engine::RgbaBytes(w, y), shot->rgba.data() + engine::RgbaBytes(shot->width, y),
                engine::RgbaBytes(w, 1));
  pixels->version = 1;
  if (format == TextureFormat::RGB24)
    for (size_t i = 3; i < pixels->rgba.size(); i += 4)
      pixels->rgba[i] = 255;
  auto png = engine::ScreenCapture::EncodePNG(*pixels);
  if (png.empty()) Debug::LogError("CaptureByUI: PNG 编码失败");
  return png;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  const fs::path file(path);
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    Debug::LogError("CaptureByUI: 无法写入 {0}", path);
    return false;
  }
  return true;
}

} // namespace

engine::Task HostBridge::CaptureByUI(engine::Rect UIRect, std::string mFileName,
                                     std::function<void(const std::string&)> callback, TextureFormat format) {
  co_await engine::WaitForEndOfFrame{};
  Debug::Log(std::string("CaptureByUI TextureFormat") + GameManager::TextureFormatName(format));
  std::vector<uint8_t> png = CapturePNG(UIRect, format);
  if (png.empty()) co_return;
  if (host::HostPlatform* h = game().IsWebGL() ? platform() : nullptr) {
    // The host's own file system: the picture goes to the user data directory.
    const std::string path = h->UserDataPath() + "/wish.png";
    Debug::Log("CaptureByUI path：" + path);
    host::Callbacks cb;
    cb.success = [path, callback](const std::string& result) {
      Debug::Log("WriteFile成功：" + result);
      if (callback) callback(path);
    };
    cb.fail = [](const std::string& result) { Debug::Log("WriteFile失败：" + result); };
    h->WriteFile(path, std::move(png), "binary", std::move(cb));
    co_return;
  }
  if (!WriteFile(mFileName, png)) co_return;
  Debug::Log("CaptureByUI path：" + mFileName);
  // The picture is written: the caller shows what it hid for the picture and saves it to the album.
  if (callback) callback(mFileName);
}

engine::Task HostBridge::CaptureByUITest(engine::Rect UIRect, std::string mFileName,
                                         std::function<void(const std::string&)> callback) {
  co_await engine::WaitForEndOfFrame{};
  const std::vector<uint8_t> png = CapturePNG(UIRect, TextureFormat::RGBA32);
  if (png.empty()) co_return;
  if (host::HostPlatform* h = game().IsWebGL() ? platform() : nullptr) {
    const std::string path = h->UserDataPath() + "/wish.png";
    if (WriteFile(path, png) && callback) callback(path);
    co_return;
  }
  if (!WriteFile(mFileName, png)) co_return;
  if (callback) callback(mFileName);
}

void HostBridge::SaveImgToAlbum(const std::string& filePath) {
  Debug::Log("保存到相册：" + filePath);
  if (game().IsWebGL() && platform()) {
    host::Callbacks cb;
    cb.success = [](const std::string& msg) { Debug::Log("保存到相册成功 " + msg); };
    cb.fail = [](const std::string& msg) { Debug::Log("保存到相册成失败 " + msg); };
    cb.complete = [](const std::string& msg) { Debug::Log("保存到相册完毕 " + msg); };
    platform()->SaveImageToPhotosAlbum(filePath, std::move(cb));
    return;
  }
  std::string error;
  const std::string saved = host::SaveToPictures(filePath, game().Now(), error);
  if (!saved.empty()) {
    // The player is told where in words; the path itself is for the log.
    Debug::Log("保存到相册成功 " + saved);
    game().ShowTips("愿望卡已保存到相册");
  } else {
    Debug::LogError("保存到相册成失败 " + error);
    game().ShowTips("愿望卡保存失败");
  }
  Debug::Log("保存到相册完毕 " + (saved.empty() ? error : saved));
}
