/*
 * Runs HTTP requests on one background thread with libcurl's multi interface and hands the answers
 * to the main thread. Send queues a job and wakes the loop, which starts it, drives the transfers
 * and collects the finished ones; Deliver then posts the handler. A request that cannot be tried
 * goes straight to Deliver, so it too answers through a posted handler. The mutex guards the queue
 * and the stop flag, and while the loop runs, other threads touch the multi handle only to wake
 * it.
 */
#include "host/HttpWorker.h"

#include "engine/MainThread.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>

namespace host {

namespace {

// libcurl, with the dozens of libraries it brings (TLS, Kerberos, LDAP...), is opened when the first request
// is made: a run that never asks the network (the device flavour) does not load it at start.
struct Curl {
  // decltype takes the signatures from curl's header without using the functions, so the program
  // needs no link to libcurl. A new entry here also needs its bind line in LoadCurl, or it stays
  // null.
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The loaded library, or none (with the reason in `why`) when it cannot be opened.
const Curl* LoadCurl(std::string& why) {
  static std::string failure;
  // A static initializer runs once, even with several callers, so a failure is remembered as well
  // and the library is not tried again.
  static const Curl* loaded = []() -> const Curl* {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      failure = e ? e : "libcurl.so.4 cannot be opened";
      return nullptr;
    }
    static Curl c;
    bool complete = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      // One missing symbol rejects the whole library, so callers need not check single pointers.
      complete = complete && fn;
    };
    bind(c.global_init, "curl_global_init");
    bind(c.multi_init, "curl_multi_init");
    bind(c.multi_wakeup, "curl_multi_wakeup");
    bind(c.multi_cleanup, "curl_multi_cleanup");
    bind(c.multi_add_handle, "curl_multi_add_handle");
    bind(c.multi_remove_handle, "curl_multi_remove_handle");
    bind(c.multi_perform, "curl_multi_perform");
    bind(c.multi_info_read, "curl_multi_info_read");
    bind(c.multi_poll, "curl_multi_poll");
    bind(c.easy_init, "curl_easy_init");
    bind(c.easy_setopt, "curl_easy_setopt");
    bind(c.easy_getinfo, "curl_easy_getinfo");
    bind(c.easy_strerror, "curl_easy_strerror");
    bind(c.easy_cleanup, "curl_easy_cleanup");
    bind(c.slist_append, "curl_slist_append");
    bind(c.slist_free_all, "curl_slist_free_all");
    if (!complete) {
      failure = "libcurl.so.4 lacks functions this program calls";
      return nullptr;
    }
    return &c;
  }();
  why = failure;
  return loaded;
}

// Number of the current run. A job keeps the number it was sent under, and its handler is skipped
// if NextRun has moved on: sent in run 3, it stays silent in run 4.
std::atomic<uint64_t> g_runEpoch{0};

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error, which
// Finish reports as a failed request.
size_t WriteBody(char* data, size_t size, size_t n, void* user) {
  auto* body = static_cast<std::string*>(user);
  // Answers the game reads are small; a runaway answer is cut off rather than filling memory.
  if (body->size() + size * n > 8u * 1024 * 1024) return 0;
  body->append(data, size * n);
  return size * n;
}

// Called with one header line at a time. Header names ignore case, so the start of the line is
// lowered before comparing.
size_t ReadHeader(char* data, size_t size, size_t n, void* user) {
  std::string_view line(data, size * n);
  constexpr std::string_view key = "retry-after:";
  if (line.size() > key.size()) {
    std::string lower(line.substr(0, key.size()));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == key) {
      auto v = line.substr(key.size());
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      // Stays 0 when the value is not a number, as with the date form of Retry-After.
      int seconds = 0;
      std::from_chars(v.data(), v.data() + v.size(), seconds);
      *static_cast<int*>(user) = seconds;
    }
  }
  return size * n;
}

} // namespace

// Empty means success. A connection error comes first, since status is 0 then; 204 gives empty,
// 404 gives "HTTP 404".
std::string HttpResponse::ErrorText() const {
  if (!error.empty()) return "connection error: " + error;
  if (status < 200 || status >= 300) return fmt::format("HTTP {}", status);
  return {};
}

struct HttpWorker::Impl {
  // One request on its way from Send to its handler. libcurl holds plain pointers into it (body,
  // error buffer, header list), so it must stay alive and in place until Finish has released the
  // easy handle.
  struct Job {
    HttpRequest request;
    std::function<void(const HttpResponse&)> done;
    uint64_t epoch = 0;
    HttpResponse response;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
  };

  std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::unique_ptr<Job>> incoming;
  // Counts a job from Send until its answer is posted, including jobs that never reach libcurl. It
  // changes under the mutex for the sake of idle, and is atomic so that inFlight() can read it
  // without the lock.
  std::atomic<int> inFlight{0};
  bool stopping = false;
  CURLM* multi = nullptr;
  std::thread thread;
  const Curl* curl = nullptr;
  std::string missing; // why there is no libcurl: every request answers this

  // Opened with the first request.
  bool Open() {
    // Answers at once after the first try, whether it worked or not. Nothing here takes the mutex,
    // so Send must not be called from two threads at the same time.
    if (curl || !missing.empty()) return curl != nullptr;
    curl = LoadCurl(missing);
    if (!curl) return false;
    curl->global_init(CURL_GLOBAL_DEFAULT);
    multi = curl->multi_init();
    thread = std::thread([this] { Loop(); });
    return true;
  }
  // Without libcurl no thread was started. Otherwise the wakeup ends the poll early, and the multi
  // handle may go only after the join, since the loop uses it to the end.
  ~Impl() {
    if (!curl) return;
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl->multi_wakeup(multi);
    thread.join();
    curl->multi_cleanup(multi);
  }

  void Start(std::unique_ptr<Job> job) {
    CURL* easy = curl->easy_init();
    // Ownership passes to the easy handle through CURLOPT_PRIVATE; Finish takes it back.
    Job* raw = job.release();
    const HttpRequest& r = raw->request;
    curl->easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl->easy_setopt(easy, CURLOPT_PRIVATE, raw);
    // easy_setopt is variadic, so number options must be passed as long. NOSIGNAL keeps libcurl
    // from using signals for timeouts, which does not suit a threaded program.
    curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Connecting gets at most 5 seconds of the whole limit: 10000 ms gives 5000, 3000 ms stays
    // 3000.
    curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(r.timeoutMs, 5000L));
    curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, r.timeoutMs);
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, raw->errorBuffer);
    curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl->easy_setopt(easy, CURLOPT_WRITEDATA, &raw->response.body);
    curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl->easy_setopt(easy, CURLOPT_HEADERDATA, &raw->response.retryAfter);
    curl->easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    for (const auto& h : r.headers) raw->headers = curl->slist_append(raw->headers, h.c_str());
    if (!r.body.empty() || r.method == "POST" || r.method == "PUT")
      raw->headers = curl->slist_append(raw->headers, "Content-Type: application/json");
    // An empty Expect header stops libcurl from asking for "100 Continue" and waiting before it
    // sends a larger body.
    raw->headers = curl->slist_append(raw->headers, "Expect:");
    curl->easy_setopt(easy, CURLOPT_HTTPHEADER, raw->headers);
    if (r.method == "POST") {
      curl->easy_setopt(easy, CURLOPT_POST, 1L);
    } else if (r.method != "GET") {
      curl->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (r.method != "GET") {
      // libcurl does not copy the body, so it is read from the job during the transfer. POSTFIELDS
      // alone would make this a POST; CUSTOMREQUEST above puts in the other method's name.
      curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
      curl->easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
    }
    curl->multi_add_handle(multi, easy);
  }

  void Finish(CURL* easy, CURLcode code) {
    Job* raw = nullptr;
    curl->easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
    std::unique_ptr<Job> job(raw);
    // CURLE_OK only means that an answer arrived; a 404 or 500 comes this way too and shows in
    // status.
    if (code == CURLE_OK) {
      curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &job->response.status);
    } else {
      job->response.error = job->errorBuffer[0] ? job->errorBuffer : curl->easy_strerror(code);
      job->response.status = 0;
    }
    // The handle leaves the multi handle before it is cleaned up, and the header list is freed
    // last because the handle refers to it.
    curl->multi_remove_handle(multi, easy);
    curl->easy_cleanup(easy);
    curl->slist_free_all(job->headers);
    job->headers = nullptr;
    Deliver(std::move(job));
  }

  void Deliver(std::unique_ptr<Job> job) {
    // std::function must be copyable, which a lambda holding a unique_ptr is not.
    auto shared = std::shared_ptr<Job>(std::move(job));
    // Posted before the count drops, so once WaitIdle sees zero, its Drain finds the handler
    // waiting.
    engine::MainThread::Post([shared] {
      if (shared->epoch == g_runEpoch && shared->done) shared->done(shared->response);
    });
    engine::MainThread::EndWork();
    {
      // Without the lock, the drop could fall between WaitIdle's check and its sleep, and the
      // notification would be missed.
      std::lock_guard lock(mutex);
      --inFlight;
    }
    idle.notify_all();
  }

  void Loop() {
    for (;;) {
      std::deque<std::unique_ptr<Job>> batch;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        // Swapping keeps the lock short: Send can queue more while this batch is started.
        batch.swap(incoming);
      }
      for (auto& job : batch) Start(std::move(job));
      int running = 0;
      curl->multi_perform(multi, &running);
      int left = 0;
      // Result and handle are passed by value, because the message is no longer valid once Finish
      // removes the handle.
      while (CURLMsg* msg = curl->multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
      // Sleeps until there is traffic, a wakeup or one second has passed. A wakeup sent before the
      // poll begins still ends it, so a job queued just after the swap does not wait.
      curl->multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

void HttpWorker::NextRun() { ++g_runEpoch; }

HttpWorker& HttpWorker::Shared() {
  static HttpWorker worker;
  return worker;
}

HttpWorker::HttpWorker() : impl_(std::make_unique<Impl>()) {}
// Defined here because Impl must be complete where its unique_ptr is destroyed.
HttpWorker::~HttpWorker() = default;

void HttpWorker::Send(HttpRequest request, std::function<void(const HttpResponse&)> done) {
  auto job = std::make_unique<Impl::Job>();
  job->request = std::move(request);
  job->done = std::move(done);
  job->epoch = g_runEpoch;
  engine::MainThread::BeginWork();
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->inFlight;
  }
  // Matches addresses that begin with the prefix and fails them without loading libcurl; an empty
  // prefix turns this off.
  if (!unreachable_.empty() && job->request.url.rfind(unreachable_, 0) == 0) {
    job->response.error = "Couldn't connect to server";
    impl_->Deliver(std::move(job));
    return;
  }
  if (!impl_->Open()) {
    job->response.error = impl_->missing;
    impl_->Deliver(std::move(job));
    return;
  }
  {
    std::lock_guard lock(impl_->mutex);
    impl_->incoming.push_back(std::move(job));
  }
  impl_->curl->multi_wakeup(impl_->multi);
}

int HttpWorker::inFlight() const { return impl_->inFlight; }

bool HttpWorker::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mutex);
  bool done = impl_->idle.wait_for(lock, limit, [this] { return impl_->inFlight == 0; });
  // Released before Drain, since a handler that calls Send takes the same mutex. Such a handler
  // may also leave new work in flight although the result is true.
  lock.unlock();
  engine::MainThread::Drain();
  return done;
}

void HttpWorker::SetUnreachable(std::string prefix) { unreachable_ = std::move(prefix); }

} // namespace host
