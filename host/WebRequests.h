#pragma once
// GET requests that answer through callbacks instead of blocking: a text, or a picture. Requests run in
// parallel with the game on the HTTP worker; their callbacks run on the game thread, at most one per
// request, in the order the requests finish. They belong to a hidden scene object "WebRequests" made on first
// use; a request whose run has ended answers nobody.
#include "engine/Component.h"
#include "engine/Resources.h"

#include <functional>
#include <memory>
#include <string>

// A downloaded picture: its size and the PNG file it was kept in, ready to be drawn as a sprite.
struct WebTexture {
  int width = 0, height = 0;
  std::string file;
  std::shared_ptr<engine::Sprite> sprite;
};

class WebRequests {
public:
  // Runs the requests; no behaviour of its own.
  class Runner final : public engine::Component {
  public:
    const char* TypeName() const override { return "WebRequests"; }
    void OnDestroy() override;
  };

  static Runner* runner;

  // Makes the scene object and its runner unless they exist.
  static void Init();
  // A connection error or an HTTP error status goes to onError with the error text; anything else to
  // onSuccess with the body.
  static void Get(const std::string& url, const std::function<void(const std::string&)>& onError,
                  const std::function<void(const std::string&)>& onSuccess);
  // The same for a PNG picture; a body that is no PNG picture goes to onError.
  static void GetTexture(const std::string& url, const std::function<void(const std::string&)>& onError,
                         const std::function<void(std::shared_ptr<WebTexture>)>& onSuccess);

  // The width and height of a PNG picture; false when the bytes are none.
  static bool PngSize(const std::string& bytes, int& width, int& height);
};
