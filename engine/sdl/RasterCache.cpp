/*
 * Keeps finished pictures as checked files and moves most of the disk work to one worker thread.
 * Save copies the pixels and queues the write; Prefetch queues a read of the newest files into
 * ready_, where Load looks before it goes to disk itself. The queue, ready_, the counters and the
 * stop flag are shared under m_, which is released while files are read or written. dir_ is read
 * without that lock, so SetDirectory first waits for the worker to be idle.
 */
#include "engine/sdl/RasterCache.h"

#include "engine/Log.h"
#include "engine/Math.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace engine::sdl {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'B', 'L', 'R', 'A', 'S', 'T', 'R', '2'};
// The magic takes bytes 0 to 7, then come width at 8, height at 12, content key at 16 and pixel
// sum at 24; the pixels start at 32. Save and ReadChecked both rely on these offsets.
constexpr size_t kHeader = 8 + 4 + 4 + 8 + 8;
constexpr uintmax_t kFolderLimit = 256u << 20; // the oldest files go beyond this

uint64_t Checksum(const uint8_t* p, size_t n) {
  // The length is mixed into the start value. Of 19 bytes, two words of 8 go through the loop and
  // the last 3 bytes are added singly. The result names the cache files, so a change here makes
  // existing ones unreachable.
  uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// The check of a file's pixels, read on the main thread before a warm start's first frame: four words at a
// time in four independent chains, so that it runs at the speed of memory rather than of one multiply chain.
uint64_t PixelSum(const uint8_t* p, size_t n) {
  const auto mix = [](uint64_t h, const uint8_t* q) {
    uint64_t w;
    std::memcpy(&w, q, 8);
    h = (h ^ w) * 0x100000001b3ull;
    return h ^ (h >> 29);
  };
  uint64_t a = 0x9e3779b97f4a7c15ull ^ n, b = 0xc2b2ae3d27d4eb4full, c = 0x165667b19e3779f9ull, d = 0x27d4eb2f165667c5ull;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    a = mix(a, p + i);
    b = mix(b, p + i + 8);
    c = mix(c, p + i + 16);
    d = mix(d, p + i + 24);
  }
  // Of 100 bytes, three blocks of 32 feed the chains and the last 4 go through Checksum. The
  // chains are then folded in a fixed order; another order would make every stored file fail its
  // check.
  uint64_t out = Checksum(p + i, n - i);
  for (uint64_t v : {a, b, c, d}) out = ((out ^ v) * 0x100000001b3ull) ^ (out >> 31);
  return out;
}

template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  const auto* b = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), b, b + sizeof v);
}
template <class T>
T Take(const uint8_t* p) {
  T v;
  // Copied rather than read through a cast pointer, since the bytes need not be aligned for T.
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Copies row by row, because the surface's pitch may be wider than a row of the tightly packed
// pixels.
SDL_Surface* ToSurface(const std::vector<uint8_t>& px, int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, px.data() + RgbaBytes(w, y), RgbaBytes(w, 1));
  return s;
}

} // namespace

RasterCache& RasterCache::Get() {
  static RasterCache c;
  return c;
}

RasterCache::~RasterCache() {
  {
    std::lock_guard<std::mutex> l(m_);
    // Set under the lock so that the worker cannot miss it between testing its condition and
    // falling asleep. A running job is finished, but queued ones are dropped; call Flush first if
    // they must be written.
    stop_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

std::string RasterCache::DefaultDirectory() {
  // A relative XDG_CACHE_HOME is passed over in favour of HOME; with neither usable, the empty
  // result leaves the cache off.
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') return (fs::path(x) / "blessing" / "raster").string();
  if (const char* home = std::getenv("HOME"); home && *home) return (fs::path(home) / ".cache" / "blessing" / "raster").string();
  return {};
}

void RasterCache::SetDirectory(std::string dir) {
  // Queued jobs still use the old dir_, so they must be done before it changes.
  Flush();
  std::lock_guard<std::mutex> l(m_);
  ready_.clear();
  stats_ = {};
  dir_ = std::move(dir);
  if (dir_.empty()) return;
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) {
    Debug::LogWarning("picture cache folder {} cannot be made ({}); pictures are made anew each run", dir_, ec.message());
    dir_.clear();
  }
}

uint64_t RasterCache::ContentKey(std::string_view bytes) {
  return Checksum(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string RasterCache::FileOf(const Id& id) const {
  char name[64];
  // Content 0x1a2b asked for at 64 x 32 becomes 0000000000001a2b-64x32.px. Prefetch parses names
  // with the same pattern, so the two must change together.
  std::snprintf(name, sizeof name, "%016llx-%dx%d.px", static_cast<unsigned long long>(std::get<0>(id)), std::get<1>(id),
                std::get<2>(id));
  return (fs::path(dir_) / name).string();
}

// The pixels of a cache file, or none when it is missing or damaged (a damaged file is removed).
RasterCache::Pixels RasterCache::ReadChecked(const Id& id) {
  // Runs on both threads and must be called without m_, which it takes itself when a file is
  // damaged.
  std::string file = FileOf(id);
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  uint8_t head[kHeader];
  in.read(reinterpret_cast<char*>(head), kHeader);
  Pixels p;
  bool ok = in.gcount() == static_cast<std::streamsize>(kHeader) && std::memcmp(head, kMagic, 8) == 0 &&
            Take<uint64_t>(head + 16) == std::get<0>(id);
  if (ok) {
    p.w = static_cast<int>(Take<uint32_t>(head + 8));
    p.h = static_cast<int>(Take<uint32_t>(head + 12));
    // The size is bounded before memory is reserved for it, so a damaged header cannot ask for an
    // enormous buffer.
    ok = p.w > 0 && p.h > 0 && p.w <= 8192 && p.h <= 8192;
  }
  if (ok) {
    size_t n = RgbaBytes(p.w, p.h);
    p.bytes.resize(n);
    in.read(reinterpret_cast<char*>(p.bytes.data()), static_cast<std::streamsize>(n));
    // Bytes left over after the pixels count as damage too, just like missing ones.
    ok = in.gcount() == static_cast<std::streamsize>(n) && in.peek() == EOF &&
         Take<uint64_t>(head + 24) == PixelSum(p.bytes.data(), n);
  }
  if (!ok) {
    std::lock_guard<std::mutex> l(m_);
    ++stats_.damaged;
    std::error_code ec;
    fs::remove(file, ec);
    return {};
  }
  return p;
}

SDL_Surface* RasterCache::Load(uint64_t content, int w, int h) {
  if (dir_.empty()) return nullptr;
  Id id{content, w, h};
  Pixels px;
  {
    std::lock_guard<std::mutex> l(m_);
    if (auto it = ready_.find(id); it != ready_.end()) {
      // The pixels are moved out, so memory serves a picture once; a further Load of it reads the
      // file.
      px = std::move(it->second);
      ready_.erase(it);
    }
  }
  if (px.bytes.empty()) px = ReadChecked(id);
  std::lock_guard<std::mutex> l(m_);
  if (px.bytes.empty()) {
    ++stats_.misses;
    return nullptr;
  }
  ++stats_.hits;
  std::string file = FileOf(id);
  // Queued by hand because m_ is already held here and Post would lock it a second time.
  jobs_.emplace_back([file] { // the newest files are read ahead first and trimmed last
    std::error_code ec;
    fs::last_write_time(file, fs::file_time_type::clock::now(), ec);
  });
  if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  cv_.notify_one();
  return ToSurface(px.bytes, px.w, px.h);
}

void RasterCache::Save(uint64_t content, int w, int h, SDL_Surface* s) {
  if (dir_.empty() || !s || s->format->format != SDL_PIXELFORMAT_ARGB8888) return;
  std::vector<uint8_t> out;
  size_t px = RgbaBytes(s->w, s->h);
  out.reserve(kHeader + px);
  out.insert(out.end(), kMagic, kMagic + 8);
  Put<uint32_t>(out, static_cast<uint32_t>(s->w));
  Put<uint32_t>(out, static_cast<uint32_t>(s->h));
  Put<uint64_t>(out, content);
  // Holds the place of the pixel sum, which the worker computes later to spare the calling thread.
  Put<uint64_t>(out, 0);
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    out.insert(out.end(), row, row + RgbaBytes(s->w, 1));
  }
  // The name carries the size asked for, while the header carries the surface's own size, which
  // Load gives back.
  std::string file = FileOf({content, w, h});
  // The job owns its copy of the pixels, so the caller may free the surface at once.
  Post([file, out = std::move(out), px]() mutable {
    uint64_t sum = PixelSum(out.data() + kHeader, px);
    std::memcpy(out.data() + 24, &sum, 8);
    // Written aside and renamed, so that a reader never sees half a file.
    std::string tmp = file + ".tmp";
    {
      std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
      if (!f) return;
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
  });
}

void RasterCache::Prefetch(size_t maxBytes) {
  if (dir_.empty()) return;
  Post([this, maxBytes] {
    struct File {
      fs::file_time_type time;
      fs::path path;
      uintmax_t size;
    };
    std::vector<File> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec))
      if (e.path().extension() == ".px") files.push_back({e.last_write_time(ec), e.path(), e.file_size(ec)});
    // Newest first, so that both limits below fall on the pictures unused for longest.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.time > b.time; });
    uintmax_t total = 0;
    size_t read = 0;
    for (const File& f : files) {
      // The sum only grows: with three files of 100 MB, the third brings it to 300 MB, so it and
      // everything older is removed.
      total += f.size;
      if (total > kFolderLimit) {
        fs::remove(f.path, ec);
        continue;
      }
      unsigned long long content = 0;
      int w = 0, h = 0;
      if (std::sscanf(f.path.filename().c_str(), "%16llx-%dx%d.px", &content, &w, &h) != 3 || w <= 0 || h <= 0) continue;
      // Skips just this file, as a smaller, older one may still fit.
      if (read + f.size > maxBytes) continue;
      Id id{content, w, h};
      {
        std::lock_guard<std::mutex> l(m_);
        // Checked for each file, so that shutdown does not wait for the whole folder to be read.
        if (stop_) return;
        if (ready_.count(id)) continue;
      }
      Pixels px = ReadChecked(id);
      if (px.bytes.empty()) continue;
      read += px.bytes.size();
      std::lock_guard<std::mutex> l(m_);
      ready_.emplace(id, std::move(px));
      ++stats_.prefetched;
    }
  });
}

void RasterCache::Post(std::function<void()> job) {
  std::lock_guard<std::mutex> l(m_);
  jobs_.push_back(std::move(job));
  // The thread starts with the first job, so a run that never uses the cache has none.
  if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  cv_.notify_one();
}

void RasterCache::Work() {
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    cv_.wait(l, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // The running job has already left the queue; without this flag Flush would take an empty
    // queue for finished work.
    busy_ = true;
    // Jobs lock m_ themselves, and the main thread can go on queueing while one runs.
    l.unlock();
    job();
    l.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

void RasterCache::Flush() {
  std::unique_lock<std::mutex> l(m_);
  // Must not be called from a job, which would wait for its own end.
  idle_.wait(l, [this] { return stop_ || (jobs_.empty() && !busy_); });
}

RasterCache::Stats RasterCache::stats() const {
  std::lock_guard<std::mutex> l(m_);
  return stats_;
}

} // namespace engine::sdl
