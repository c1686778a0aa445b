#pragma once
// A headless front over a fresh scene with a root canvas, and helpers to build and read small UI scenes.
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"
#include "engine/headless/HeadlessFront.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace scene {

using namespace engine;

inline std::string DataDir() { return std::string(BLESSING_SOURCE_DIR) + "/tests/sdl/data"; }

struct Pixel {
  int r, g, b, a;
};
// Two ARGB pictures of the same size with the same pixels.
inline bool SameSurface(SDL_Surface* a, SDL_Surface* b) {
  if (!a || !b || a->w != b->w || a->h != b->h) return false;
  for (int y = 0; y < a->h; ++y)
    if (std::memcmp(static_cast<uint8_t*>(a->pixels) + y * a->pitch, static_cast<uint8_t*>(b->pixels) + y * b->pitch,
                    static_cast<size_t>(a->w) * 4) != 0)
      return false;
  return true;
}
inline Pixel At(const Texture& t, int x, int y) {
  const uint8_t* p = t.rgba.data() + static_cast<size_t>(y * t.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

class SceneTest : public ::testing::Test {
public:
  void SetUp() override {
    Engine::Reset();
    Resources::SetRoot(DataDir());
    ASSERT_TRUE(front.Init(540, 960));
    canvasObj = GameObject::Create("Canvas");
    canvasObj->AddComponent<Canvas>();
  }
  void TearDown() override {
    Engine::Reset();
    front.Shutdown();
  }
  // A child with a rect of `size` centred at `center` (canvas units) on the canvas.
  GameObject* Box(const std::string& name, Vector2 center, Vector2 size, GameObject* parent = nullptr) {
    GameObject* o = GameObject::Create(name, parent ? parent : canvasObj);
    o->rect.SetAnchors({0, 0}, {0, 0});
    o->rect.SetSizeDelta(size);
    if (parent) {
      o->rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
      o->rect.SetAnchoredPosition(center);
    } else {
      o->rect.SetAnchoredPosition(center);
    }
    return o;
  }
  Image* Solid(const std::string& name, Vector2 center, Vector2 size, Color c, GameObject* parent = nullptr) {
    auto* img = Box(name, center, size, parent)->AddComponent<Image>();
    img->SetColor(c);
    return img;
  }
  // The pixel of the frame under a canvas point (540x960 frame: half the canvas).
  Pixel Under(const Texture& t, Vector2 canvas) {
    return At(t, static_cast<int>(canvas.x / 2), static_cast<int>(canvas.y / 2));
  }

  HeadlessFront front;
  GameObject* canvasObj = nullptr;
};

} // namespace scene
