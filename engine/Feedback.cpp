/*
 * Plays groups of timed effects on scene objects. A player's effects come from JSON or from code;
 * before the first playback they are initialized, which records the rest state of their targets.
 * Update then advances one clock shared by the whole list, and the base class turns that clock
 * into delayed, eased progress for the concrete effect. Tweens compute from the recorded rest
 * state, not from the current look, so repeated steps do not pile up. While a playback is
 * unfinished it must keep asking the engine for frames.
 */
#include "engine/Feedback.h"

#include "engine/Audio.h"
#include "engine/Countdown.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Widgets.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr std::pair<const char*, TweenEase> kEases[] = {
    {"linear", TweenEase::Linear},       {"inQuad", TweenEase::InQuad},   {"outQuad", TweenEase::OutQuad},
    {"inOutQuad", TweenEase::InOutQuad}, {"inCubic", TweenEase::InCubic}, {"outCubic", TweenEase::OutCubic},
    {"inOutCubic", TweenEase::InOutCubic}, {"inBack", TweenEase::InBack}, {"outBack", TweenEase::OutBack},
    {"outBounce", TweenEase::OutBounce},
};

// Four parabolas joined end to end; the comma expressions shift t to the centre of its arc and
// then evaluate it. At t = 0.5 the second arc applies: 0.5 - 1.5 / 2.75 is about -0.045, which
// gives 0.0156 + 0.75 = 0.766.
float OutBounce(float t) {
  const float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return t -= 1.5f / d, n * t * t + 0.75f;
  if (t < 2.5f / d) return t -= 2.25f / d, n * t * t + 0.9375f;
  return t -= 2.625f / d, n * t * t + 0.984375f;
}

// Does not clamp t, so eases that leave [0, 1] overshoot the end points.
Vector2 Lerp(Vector2 a, Vector2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
} // namespace

// The input is clamped but the result is not: InBack dips below 0 and OutBack rises above 1 (at t
// = 0.5 it gives about 1.088). Code that uses the result has to cope with both.
float EvaluateEase(TweenEase ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const float c1 = 1.70158f, c3 = c1 + 1;
  switch (ease) {
  case TweenEase::Linear: return t;
  case TweenEase::InQuad: return t * t;
  case TweenEase::OutQuad: return 1 - (1 - t) * (1 - t);
  case TweenEase::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
  case TweenEase::InCubic: return t * t * t;
  case TweenEase::OutCubic: return 1 - std::pow(1 - t, 3.0f);
  case TweenEase::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
  case TweenEase::InBack: return c3 * t * t * t - c1 * t * t;
  case TweenEase::OutBack: return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
  case TweenEase::OutBounce: return OutBounce(t);
  }
  return t;
}

// The match is exact, including case. An unknown name leaves out untouched, so a caller keeps its
// earlier ease.
bool ParseTweenEase(std::string_view name, TweenEase& out) {
  for (auto& [n, e] : kEases)
    if (name == n) {
      out = e;
      return true;
    }
  return false;
}

// --- Feedback -----------------------------------------------------------------------------------------

void Feedback::Initialize(GameObject* owner) {
  // Set first, because Target() falls back to the owner.
  owner_ = owner;
  if (!Target()) return;
  // Capturing again in mid-animation would record a half-moved look as the rest state, so later
  // calls restore instead. Without a target nothing is captured and a later call can still do it.
  if (!captured_) {
    Capture();
    captured_ = true;
  } else {
    Restore();
  }
}

// Leaves the target alone until the delay has passed. With delay 0.5 and duration 0.3, elapsed
// 0.65 gives t = 0.5; from 0.8 on t stays 1 and the end value is written again on later steps. A
// zero duration jumps straight to the end.
void Feedback::Step(float elapsed) {
  if (!Target() || elapsed < delay) return;
  float local = elapsed - delay;
  float t = duration > 0 ? std::min(local / duration, 1.0f) : 1.0f;
  Apply(EvaluateEase(ease, t));
}

void SoundFeedback::Begin() {
  Feedback::Begin();
  played_ = false;
}

// Step calls this repeatedly once the delay is over, so played_ limits the sound to one start per
// Begin. A missing clip uses up that turn too.
void SoundFeedback::Apply(float) {
  if (played_) return;
  played_ = true;
  if (clip) SoundManager::PlaySound(clip, volume);
}

void ScaleFeedback::Capture() { rest_ = Target()->rect.localScale(); }
void ScaleFeedback::Restore() { Target()->rect.SetLocalScale(rest_); }
// Rest scale 2 with from 0.7 and to 1 at half progress gives 2 * 0.85 = 1.7.
void ScaleFeedback::Apply(float p) {
  Vector2 s = Lerp(from, to, p);
  Target()->rect.SetLocalScale({rest_.x * s.x, rest_.y * s.y});
}

void MoveFeedback::Capture() { rest_ = Target()->rect.anchoredPosition(); }
void MoveFeedback::Restore() { Target()->rect.SetAnchoredPosition(rest_); }
void MoveFeedback::Apply(float p) {
  Vector2 o = Lerp(from, to, p);
  Target()->rect.SetAnchoredPosition({rest_.x + o.x, rest_.y + o.y});
}

// A CanvasGroup takes precedence; without one, the alpha of the graphics found is recorded one by
// one so that their differences survive the fade.
void FadeFeedback::Capture() {
  restGraphics_.clear();
  if (auto* group = Target()->GetComponent<CanvasGroup>()) {
    restGroup_ = group->alpha();
    return;
  }
  for (Graphic* g : Target()->GetComponentsInChildren<Graphic>(true)) restGraphics_.emplace_back(g, g->color().a);
}
void FadeFeedback::Restore() {
  if (auto* group = Target()->GetComponent<CanvasGroup>()) {
    group->SetAlpha(restGroup_);
    return;
  }
  for (auto& [g, a] : restGraphics_) {
    Color c = g->color();
    c.a = a;
    g->SetColor(c);
  }
}
// The group receives alpha as an absolute value, whereas graphics multiply it by their rest alpha:
// at alpha 0.5 a graphic resting at 0.5 becomes 0.25. The clamps catch eases that overshoot.
void FadeFeedback::Apply(float p) {
  float alpha = from + (to - from) * p;
  if (auto* group = Target()->GetComponent<CanvasGroup>()) {
    group->SetAlpha(std::clamp(alpha, 0.0f, 1.0f));
    return;
  }
  for (auto& [g, rest] : restGraphics_) {
    Color c = g->color();
    c.a = std::clamp(rest * alpha, 0.0f, 1.0f);
    g->SetColor(c);
  }
}

// --- FeedbackPlayer -----------------------------------------------------------------------------------

Feedback* FeedbackPlayer::GetFeedback(int index) const {
  return index >= 0 && index < feedbackCount() ? feedbacks_[static_cast<size_t>(index)].get() : nullptr;
}

float FeedbackPlayer::TotalDuration() const {
  float total = 0;
  for (auto& f : feedbacks_) total = std::max(total, f->TotalDuration());
  return total;
}

void FeedbackPlayer::Initialization() {
  for (auto& f : feedbacks_) f->Initialize(gameObject());
  initialized_ = true;
}

// Calling this during a playback rewinds it without running onComplete. Begin goes to the whole
// list before the first Step. Where two effects write the same property of one target, the later
// in the list wins.
void FeedbackPlayer::PlayFeedbacks() {
  if (!initialized_) Initialization();
  playing_ = true;
  elapsed_ = 0;
  for (auto& f : feedbacks_) f->Begin();
  // The first look (and a sound without delay) comes at once, not a frame late.
  for (auto& f : feedbacks_) f->Step(0);
  // Update has to run again for the playback to advance, even if nothing else wants a frame.
  Engine::RequestFrame();
}

void FeedbackPlayer::StopFeedbacks() {
  if (!playing_) return;
  playing_ = false;
  for (auto& f : feedbacks_) f->Stop();
}

void FeedbackPlayer::Update() {
  if (!playing_) return;
  // The raw sum is kept in elapsed_ and the tolerance goes into a copy, so it does not grow from
  // frame to frame. With a total of 0.8, a sum of 0.79995 counts as finished.
  elapsed_ += Time::deltaTime;
  // Frame steps add up with rounding: an end within a tenth of a millisecond is reached.
  double elapsed = elapsed_ + 1e-4;
  // Stepping comes before the end test, so the closing values are written before Finish runs.
  for (auto& f : feedbacks_) f->Step(static_cast<float>(elapsed));
  if (elapsed >= TotalDuration()) {
    Finish();
    return;
  }
  Engine::RequestFrame();
}

// playing_ is cleared before the listeners run, so one of them may call PlayFeedbacks and the new
// playback stands. Deactivation also comes first, which lets a listener switch the object on
// again.
void FeedbackPlayer::Finish() {
  playing_ = false;
  if (deactivateAtEnd) gameObject()->SetActive(false);
  onComplete.Invoke();
}

bool FeedbackPlayer::LoadFeedbacks(std::string_view text) {
  using json = nlohmann::json;
  const std::string where = gameObject() ? gameObject()->Path() : std::string("(no object)");
  // With exceptions turned off, malformed text yields a discarded value, which then fails the list
  // test below.
  json list = json::parse(text, nullptr, false);
  if (!list.is_array()) {
    Debug::LogError("FeedbackPlayer on {0}: \"feedbacks\" is not a list", where);
    return false;
  }
  // Cleared after the list test, so text that is not a list leaves the old feedbacks in place.
  // Resetting initialized_ makes the next play capture rest states for the new ones.
  feedbacks_.clear();
  initialized_ = false;
  bool ok = true;
  int index = 0;
  for (const json& e : list) {
    // Logs and marks the load as failed but does not skip the entry; the caller decides that with
    // continue.
    auto fail = [&](const std::string& what) {
      Debug::LogError("FeedbackPlayer on {0}: feedback {1}: {2}", where, index, what);
      ok = false;
    };
    // Counted before any check, so messages number entries from 1 and skipped ones keep their
    // place in the count.
    ++index;
    if (!e.is_object() || !e.contains("kind") || !e["kind"].is_string()) {
      fail("needs a \"kind\" text");
      continue;
    }
    const std::string kind = e["kind"].get<std::string>();
    // A missing key quietly gives the fallback; a value of the wrong type gives it too, but with
    // an error. The entry is kept either way. The vector reader below follows the same rule.
    auto num = [&](const char* key, float fallback) {
      auto it = e.find(key);
      if (it == e.end()) return fallback;
      if (!it->is_number()) fail(std::string("\"") + key + "\" is not a number");
      return it->is_number() ? it->get<float>() : fallback;
    };
    auto vec = [&](const char* key, Vector2 fallback) {
      auto it = e.find(key);
      if (it == e.end()) return fallback;
      if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number())
        return Vector2{(*it)[0].get<float>(), (*it)[1].get<float>()};
      fail(std::string("\"") + key + "\" is not [x, y]");
      return fallback;
    };
    std::unique_ptr<Feedback> f;
    if (kind == "sound") {
      auto s = std::make_unique<SoundFeedback>();
      if (auto it = e.find("clip"); it != e.end()) {
        if (it->is_string()) s->clip = Resources::LoadAudio(it->get<std::string>());
        else fail("\"clip\" is not an audio path");
      }
      s->volume = num("volume", 1);
      f = std::move(s);
    } else if (kind == "scale") {
      auto s = std::make_unique<ScaleFeedback>();
      s->from = vec("from", {1, 1});
      s->to = vec("to", {1, 1});
      f = std::move(s);
    } else if (kind == "move") {
      auto m = std::make_unique<MoveFeedback>();
      m->from = vec("from", {0, 0});
      m->to = vec("to", {0, 0});
      f = std::move(m);
    } else if (kind == "fade") {
      auto d = std::make_unique<FadeFeedback>();
      d->from = num("from", 1);
      d->to = num("to", 0);
      f = std::move(d);
    } else {
      fail("unknown kind \"" + kind + "\"");
      continue;
    }
    // Negative times become 0, so an entry cannot end before the playback starts.
    f->delay = std::max(0.0f, num("delay", 0));
    f->duration = std::max(0.0f, num("duration", 0));
    if (auto it = e.find("ease"); it != e.end())
      if (!it->is_string() || !ParseTweenEase(it->get<std::string>(), f->ease)) fail("unknown \"ease\"");
    // The path is resolved now, so the target must already exist. A failed lookup drops the entry,
    // because a null target would mean the player's own object and animate the wrong thing.
    if (auto it = e.find("target"); it != e.end()) {
      GameObject* t = it->is_string() && gameObject() ? gameObject()->Resolve(it->get<std::string>()) : nullptr;
      if (!t) {
        fail("no object at \"target\" " + it->dump());
        continue;
      }
      f->target = t;
    }
    feedbacks_.push_back(std::move(f));
  }
  return ok;
}

// Without text for "feedbacks" the present list stays. Wrong entries are logged by the loader and
// do not stop the other fields from being bound.
void FeedbackPlayer::Bind(Binder& b) {
  RawJson list;
  b.Field("feedbacks", list);
  if (!list.text.empty()) LoadFeedbacks(list.text);
  b.Field("deactivateAtEnd", deactivateAtEnd);
  b.Field("onComplete", onComplete);
}

// The component names are the "type" texts of prefab entries, so changing one breaks the prefabs
// that use it.
void RegisterFeedbackComponents() {
  ComponentRegistry::Register<FeedbackPlayer>("FeedbackPlayer");
  ComponentRegistry::Register<Countdown>("Countdown");
  ComponentRegistry::RegisterMethod<FeedbackPlayer>("FeedbackPlayer.PlayFeedbacks", &FeedbackPlayer::PlayFeedbacks);
  ComponentRegistry::RegisterMethod<FeedbackPlayer>("FeedbackPlayer.StopFeedbacks", &FeedbackPlayer::StopFeedbacks);
  ComponentRegistry::RegisterMethod<Countdown>("Countdown.Restart", &Countdown::Restart);
  ComponentRegistry::RegisterMethod<Countdown>("Countdown.StartCountdown", &Countdown::StartCountdown);
  ComponentRegistry::RegisterMethod<Countdown>("Countdown.StopCountdown", &Countdown::StopCountdown);
}

} // namespace engine
