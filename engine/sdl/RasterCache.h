#pragma once
// Rasterised vector art kept on disk between runs, so that a picture drawn once is never rasterised again: one
// file per picture and size, named by the source file's content and the size, checked when read (a damaged
// file is made again). A worker thread writes the files and, after the first frame of a run, reads back the
// pictures the previous runs drew, handing the finished pixels to the main thread; nothing else of the game
// runs on it.
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace engine::sdl {

class RasterCache {
public:
  static RasterCache& Get();
  ~RasterCache();

  // Where the files go (made when missing); empty turns the cache off (the default, and what tests use unless
  // they give a temporary folder).
  void SetDirectory(std::string dir);
  const std::string& directory() const { return dir_; }
  // $XDG_CACHE_HOME/blessing/raster, else ~/.cache/blessing/raster.
  static std::string DefaultDirectory();

  // The identity of a source file's content.
  static uint64_t ContentKey(std::string_view bytes);

  // The picture of a source asked for at w x h (ARGB8888) read from the cache, or none. The caller owns it.
  SDL_Surface* Load(uint64_t content, int w, int h);
  // Keeps a copy of the picture made for a source asked for at w x h, for later runs (written by the worker).
  void Save(uint64_t content, int w, int h, SDL_Surface* s);
  // Reads back, on the worker, what the earlier runs drew, up to `maxBytes` of pixels; Load then finds it in
  // memory. Called once the first frame is on screen.
  void Prefetch(size_t maxBytes = 64u << 20);
  // Waits until the worker has nothing left to do (tests, the end of a run).
  void Flush();

  struct Stats {
    int hits = 0, misses = 0, damaged = 0, prefetched = 0;
  };
  Stats stats() const;

private:
  RasterCache() = default;
  using Id = std::tuple<uint64_t, int, int>;
  struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> bytes;
  };
  std::string FileOf(const Id& id) const;
  Pixels ReadChecked(const Id& id);
  void Post(std::function<void()> job);
  void Work();

  std::string dir_;
  mutable std::mutex m_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false, stop_ = false;
  std::thread worker_;
  std::map<Id, Pixels> ready_; // read ahead by the worker, waiting for the main thread
  Stats stats_;
};

} // namespace engine::sdl
