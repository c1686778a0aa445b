/*
 * Builds handlers that write a call's outcome and its text to the log, and run an optional
 * follow-up once the call completes.
 */
#include "host/HostPlatform.h"

#include "engine/Log.h"

namespace host {

Callbacks LoggingCallbacks(std::function<void()> afterComplete) {
  using engine::Debug;
  Callbacks cb;
  cb.success = [](const std::string& r) {
    Debug::Log("success");
    Debug::Log(r);
  };
  cb.fail = [](const std::string& m) {
    Debug::Log("fail");
    Debug::Log(m);
  };
  cb.complete = [after = std::move(afterComplete)](const std::string& r) {
    Debug::Log("complete");
    Debug::Log(r);
    // Calling an empty std::function would throw.
    if (after) after();
  };
  return cb;
}

} // namespace host
