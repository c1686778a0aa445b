/*
 * Plays keyframed clips on a tree of objects. JSON text is parsed into clips of per-part
 * timelines; AnimationState keeps a current entry and a queue for each track and advances them by
 * time. SkeletonAnimation gets its data in Awake, starts its named clip in Start, and on each
 * Update advances the state, then poses the parts it found by name. Entries point into the clips
 * of the skeleton data, so changing the data clears the tracks. Events are gathered as copies
 * while a track changes and fired afterwards.
 */
#include "engine/SkeletonAnimation.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/Resources.h"
#include "engine/Time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {
using json = nlohmann::json;

float ApplyEase(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
  case Ease::Linear: return t;
  case Ease::Step: return t < 1 ? 0.0f : 1.0f;
  case Ease::In: return t * t;
  case Ease::Out: return 1 - (1 - t) * (1 - t);
  case Ease::InOut: return 0.5f - 0.5f * std::cos(t * 3.14159265f);
  // Overshoots before settling: t = 0.5 gives about 1.09, so the result may exceed 1 and carry a
  // value past its key.
  case Ease::OutBack: {
    const float c1 = 1.70158f, c3 = c1 + 1;
    float u = t - 1;
    return 1 + c3 * u * u * u + c1 * u * u;
  }
  }
  return t;
}

namespace {

Vector2 Lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

template <class V>
V Sample(const std::vector<Keyframe<V>>& keys, float time, V fallback) {
  if (keys.empty()) return fallback;
  // Outside the keys the nearest end value holds. Past these two returns the time lies strictly
  // between the first and last key, which is what stops the scan below inside the list.
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // Keys are few (a handful per part), so a linear scan beats anything cleverer.
  size_t i = 1;
  while (keys[i].time < time) ++i;
  const Keyframe<V>& a = keys[i - 1];
  const Keyframe<V>& b = keys[i];
  float span = b.time - a.time;
  float t = span > 0 ? (time - a.time) / span : 1.0f;
  // The earlier key's ease shapes the whole span. With linear keys 0 at 0 s and 10 at 2 s, time
  // 0.5 gives t = 0.25 and the value 2.5.
  return Lerp(a.value, b.value, ApplyEase(a.ease, t));
}

bool ParseEase(const std::string& s, Ease& out) {
  static const std::map<std::string, Ease> names{{"linear", Ease::Linear}, {"step", Ease::Step},
                                                 {"in", Ease::In},         {"out", Ease::Out},
                                                 {"inOut", Ease::InOut},   {"outBack", Ease::OutBack}};
  auto it = names.find(s);
  if (it == names.end()) return false;
  out = it->second;
  return true;
}

// The overloads let ReadKeys pick the JSON form from the keyframe's value type. Each writes v only
// when the form fits.
bool ReadValue(const json& j, Vector2& v) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
  v = {j[0].get<float>(), j[1].get<float>()};
  return true;
}
bool ReadValue(const json& j, float& v) {
  if (!j.is_number()) return false;
  v = j.get<float>();
  return true;
}
bool ReadValue(const json& j, bool& v) {
  if (!j.is_boolean()) return false;
  v = j.get<bool>();
  return true;
}

// Fills keys from [{"t", "v", "ease"}...]; answers the problem, or empty.
template <class V>
std::string ReadKeys(const json& j, std::vector<Keyframe<V>>& keys) {
  if (!j.is_array()) return "is not a list of keys";
  for (const json& k : j) {
    Keyframe<V> key;
    if (!k.is_object() || !k.contains("t") || !k["t"].is_number()) return "has a key without a time \"t\"";
    key.time = k["t"].get<float>();
    if (!k.contains("v") || !ReadValue(k["v"], key.value)) return "has a key with a bad value \"v\"";
    if (k.contains("ease") && (!k["ease"].is_string() || !ParseEase(k["ease"].get<std::string>(), key.ease)))
      return "has an unknown ease";
    // Sampling relies on ascending times. Equal times are allowed and make a jump: times after the
    // pair start from the second key's value.
    if (!keys.empty() && key.time < keys.back().time) return "has keys out of time order";
    keys.push_back(key);
  }
  return {};
}

// Answers a sentence fragment that ParseSkeletonData puts after the animation's name, or empty on
// success. On a problem the clip may be half filled, so the caller must discard it.
std::string ReadClip(const std::string& name, const json& j, AnimationClip& clip) {
  clip.name = name;
  if (!j.is_object()) return "is not an object";
  if (!j.contains("duration") || !j["duration"].is_number() || j["duration"].get<float>() < 0)
    return "has no duration of zero or more seconds";
  clip.duration = j["duration"].get<float>();
  // A clip without parts is valid: it takes up its duration and moves nothing.
  if (!j.contains("parts")) return {};
  if (!j["parts"].is_object()) return "has \"parts\" that is not an object";
  for (auto& [part, tl] : j["parts"].items()) {
    PartTimeline t;
    t.part = part;
    if (!tl.is_object()) return "part \"" + part + "\" is not an object";
    for (auto& [kind, keys] : tl.items()) {
      std::string err;
      if (kind == "translate") err = ReadKeys(keys, t.translate);
      else if (kind == "rotate") err = ReadKeys(keys, t.rotate);
      else if (kind == "scale") err = ReadKeys(keys, t.scale);
      else if (kind == "visible") err = ReadKeys(keys, t.visible);
      else err = "is not translate, rotate, scale or visible";
      if (!err.empty()) return "part \"" + part + "\" " + kind + " " + err;
    }
    clip.parts.push_back(std::move(t));
  }
  return {};
}

} // namespace

Vector2 SampleTimeline(const std::vector<Keyframe<Vector2>>& keys, float time, Vector2 fallback) {
  return Sample(keys, time, fallback);
}
float SampleTimeline(const std::vector<Keyframe<float>>& keys, float time, float fallback) {
  return Sample(keys, time, fallback);
}
bool SampleTimeline(const std::vector<Keyframe<bool>>& keys, float time, bool fallback) {
  if (keys.empty()) return fallback;
  // Visibility steps: the last key at or before the time holds.
  bool v = keys.front().value;
  for (auto& k : keys)
    if (k.time <= time) v = k.value;
  return v;
}

// The pointer leads into the animations list, so it lasts only while this data lives and the list
// is unchanged.
const AnimationClip* SkeletonData::FindAnimation(std::string_view animationName) const {
  for (auto& a : animations)
    if (a.name == animationName) return &a;
  return nullptr;
}

std::shared_ptr<const SkeletonData> ParseSkeletonData(std::string_view text, const std::string& name) {
  // With false as the third argument the parser throws nothing and answers a discarded value for
  // broken text.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Debug::LogError("skeleton data {}: not a JSON object", name);
    return nullptr;
  }
  auto data = std::make_shared<SkeletonData>();
  data->name = name;
  if (j.contains("mix")) {
    if (!j["mix"].is_number() || j["mix"].get<float>() < 0) {
      Debug::LogError("skeleton data {}: \"mix\" must be zero or more seconds", name);
      return nullptr;
    }
    data->defaultMix = j["mix"].get<float>();
  }
  if (!j.contains("animations") || !j["animations"].is_object()) {
    Debug::LogError("skeleton data {}: no \"animations\" object", name);
    return nullptr;
  }
  // One faulty animation rejects the whole file, so callers never get data with some clips left
  // out.
  for (auto& [animName, a] : j["animations"].items()) {
    AnimationClip clip;
    std::string err = ReadClip(animName, a, clip);
    if (!err.empty()) {
      Debug::LogError("skeleton data {}: animation \"{}\" {}", name, animName, err);
      return nullptr;
    }
    data->animations.push_back(std::move(clip));
  }
  return data;
}

std::shared_ptr<const SkeletonData> LoadSkeletonData(std::string_view path) {
  // Characters are swapped on the main screen; parse each file once per assets folder.
  static std::map<std::string, std::shared_ptr<const SkeletonData>> cache;
  // The root is part of the key, so the same path under another assets folder is parsed anew.
  std::string key = Resources::root() + "|" + std::string(path);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto text = Resources::LoadText(path);
  if (!text) return nullptr;
  auto data = ParseSkeletonData(*text, std::string(path));
  // Only successes are kept; a path that failed is tried and reported again at the next call.
  if (data) cache[key] = data;
  return data;
}

// ---- tracks

float TrackEntry::AnimationTime() const {
  float d = animation ? animation->duration : 0;
  // A negative track time is a start delay still running, during which the clip rests on its first
  // moment. At 2.5 s a 1 s clip gives 0.5 when looping and 1 otherwise.
  float t = std::max(trackTime, 0.0f);
  if (d <= 0) return 0;
  if (loop) return std::fmod(t, d);
  return std::min(t, d);
}

// Also true for a looping entry after its first pass, which is why IsAnimating asks about loop
// separately.
bool TrackEntry::IsComplete() const { return trackTime >= (animation ? animation->duration : 0); }

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

void AnimationState::SetData(std::shared_ptr<const SkeletonData> data) {
  // Must come before the old data is released: the entries, and the copies passed to End
  // listeners, point into its clips.
  ClearTracks();
  data_ = std::move(data);
}

AnimationState::Track& AnimationState::TrackAt(int index) { // index >= 0, checked by the callers
  const auto at = static_cast<size_t>(index);
  // Skipped indexes become tracks without a current entry, so code that walks the tracks has to
  // allow for none.
  if (at >= tracks_.size()) tracks_.resize(at + 1);
  return tracks_[at];
}

std::unique_ptr<TrackEntry> AnimationState::MakeEntry(int trackIndex, const AnimationClip* clip, bool loop) {
  auto e = std::make_unique<TrackEntry>();
  // Ids only grow, and SkeletonAnimation takes the largest as the newest entry. A queued entry
  // gets its id here, when it is queued, not when it takes over. The clip must not be null.
  e->id = ++nextId_;
  e->trackIndex = trackIndex;
  e->animation = clip;
  e->animationName = clip->name;
  e->loop = loop;
  e->mixDuration = data_ ? data_->defaultMix : 0;
  return e;
}

TrackEntry* AnimationState::SetAnimation(int trackIndex, std::string_view animationName, bool loop) {
  const AnimationClip* clip = data_ ? data_->FindAnimation(animationName) : nullptr;
  if (trackIndex < 0 || !clip) {
    Debug::LogError("animation \"{}\" on track {}: no such animation in skeleton data {}", animationName,
                    trackIndex, data_ ? data_->name : "(none)");
    return nullptr;
  }
  // Pending kinds are 0 for Start, 1 for Complete and 2 for End. The outgoing entry is copied
  // before it is replaced, and listeners hear its End before the new Start.
  std::vector<Pending> pending;
  Track& t = TrackAt(trackIndex);
  if (t.current) pending.push_back({2, *t.current});
  // Queued entries never started, so they go without an End event.
  t.queue.clear();
  t.current = MakeEntry(trackIndex, clip, loop);
  TrackEntry* e = t.current.get();
  pending.push_back({0, *e});
  Fire(pending);
  return e;
}

TrackEntry* AnimationState::AddAnimation(int trackIndex, std::string_view animationName, bool loop, float delay) {
  const AnimationClip* clip = data_ ? data_->FindAnimation(animationName) : nullptr;
  if (trackIndex < 0 || !clip) {
    Debug::LogError("animation \"{}\" queued on track {}: no such animation in skeleton data {}", animationName,
                    trackIndex, data_ ? data_->name : "(none)");
    return nullptr;
  }
  Track& t = TrackAt(trackIndex);
  auto e = MakeEntry(trackIndex, clip, loop);
  TrackEntry* raw = e.get();
  if (!t.current) {
    // On an empty track the delay becomes negative track time: a delay of 0.5 starts at -0.5.
    // Start still fires at once.
    e->trackTime = -std::max(delay, 0.0f);
    t.current = std::move(e);
    std::vector<Pending> pending{{0, *raw}};
    Fire(pending);
    return raw;
  }
  const TrackEntry& prev = t.queue.empty() ? *t.current : *t.queue.back();
  float prevDuration = prev.animation ? prev.animation->duration : 0;
  // The start time is counted on the previous entry's track time. After a 2 s clip, delay 3 starts
  // at 3, delay 0 at 2 and delay -0.25 at 1.75. For a looping clip the duration is that of one
  // pass.
  e->startAt = delay > 0 ? delay : std::max(prevDuration + delay, 0.0f);
  t.queue.push_back(std::move(e));
  return raw;
}

TrackEntry* AnimationState::GetCurrent(int trackIndex) {
  if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks_.size())) return nullptr;
  return tracks_[static_cast<size_t>(trackIndex)].current.get();
}
const TrackEntry* AnimationState::GetCurrent(int trackIndex) const {
  return const_cast<AnimationState*>(this)->GetCurrent(trackIndex);
}

void AnimationState::ClearTrack(int trackIndex) {
  if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks_.size())) return;
  Track& t = tracks_[static_cast<size_t>(trackIndex)];
  // The queue goes first, even when nothing is current, so that no later entry can take over the
  // cleared track.
  t.queue.clear();
  if (!t.current) return;
  std::vector<Pending> pending{{2, *t.current}};
  t.current.reset();
  Fire(pending);
}

void AnimationState::ClearTracks() {
  for (int i = 0; i < trackCount(); ++i) ClearTrack(i);
}

void AnimationState::Update(float deltaTime) {
  float dt = deltaTime * timeScale;
  // A paused or negative step changes nothing and fires nothing.
  if (dt <= 0) return;
  std::vector<Pending> pending;
  for (Track& t : tracks_) {
    if (!t.current) continue;
    TrackEntry* e = t.current.get();
    float before = e->trackTime, after = before + dt;
    e->trackTime = after;
    float d = e->animation->duration;
    if (e->loop && d > 0) {
      // Complete fires when a step crosses the end of a pass: with a 1 s clip, going from 0.9 to
      // 1.1 does so. A step across several ends, from 0.9 to 3.2, fires it once.
      if (after >= d && std::floor(after / d) > std::floor(std::max(before, 0.0f) / d)) pending.push_back({1, *e});
    } else if ((before < d || (d <= 0 && before <= 0)) && after >= d) {
      pending.push_back({1, *e}); // once: a clip of no length completes on its first step
    }
    // A queued entry takes over at its start time; the time beyond it carries into the new entry.
    while (!t.queue.empty() && t.current->trackTime >= t.queue.front()->startAt) {
      // An entry due at 2 s, reached at 2.1 s, begins at 0.1 s, so chained clips do not drift with
      // the frame rate. The loop lets one long step pass through several entries.
      float leftover = t.current->trackTime - t.queue.front()->startAt;
      pending.push_back({2, *t.current});
      t.current = std::move(t.queue.front());
      t.queue.pop_front();
      t.current->trackTime = leftover;
      pending.push_back({0, *t.current});
    }
  }
  // Fired only after the walk over the tracks, because a listener may add or clear tracks.
  Fire(pending);
}

bool AnimationState::IsAnimating() const {
  for (const Track& t : tracks_) {
    if (!t.queue.empty()) return true;
    if (t.current && (t.current->loop || !t.current->IsComplete())) return true;
  }
  return false;
}

void AnimationState::Fire(std::vector<Pending>& pending) {
  // The entries are copies: a listener may replace or clear the track it hears about.
  for (Pending& p : pending) {
    if (p.kind == 0) Start.Invoke(p.entry);
    else if (p.kind == 1) Complete.Invoke(p.entry);
    else End.Invoke(p.entry);
  }
}

// ---- the character component

void SkeletonAnimation::Bind(Binder& b) {
  b.Field("skeletonData", skeletonDataAsset);
  b.Field("animationName", animationName);
  b.Field("loop", loop);
  b.Field("timeScale", state_.timeScale);
  b.Field("mix", mix);
  // Starts from the present text because a binder may not handle RawJson at all; its default
  // leaves the value untouched, and copying back then loses nothing.
  RawJson animations{inlineAnimations_};
  b.Field("animations", animations);
  inlineAnimations_ = animations.text;
}

void SkeletonAnimation::Awake() {
  // Data given by code before Awake takes precedence over the designer's fields.
  if (data_) return;
  if (!inlineAnimations_.empty()) {
    // Wraps the inline list in the form a skeleton file has, so one parser serves both. A negative
    // mix is left out and the data's default applies. Inline text excludes the asset: if it fails
    // to parse, the asset is not tried.
    std::string text = "{\"animations\": " + inlineAnimations_ +
                       (mix >= 0 ? ", \"mix\": " + std::to_string(mix) : std::string()) + "}";
    if (auto data = ParseSkeletonData(text, gameObject()->Path())) SetSkeletonData(std::move(data));
    return;
  }
  if (skeletonDataAsset.empty()) return;
  auto data = LoadSkeletonData(skeletonDataAsset);
  if (!data) {
    Debug::LogError("SkeletonAnimation on '{}': skeleton data \"{}\" cannot be loaded", gameObject()->Path(),
                    skeletonDataAsset);
    return;
  }
  SetSkeletonData(std::move(data));
}

void SkeletonAnimation::Start() {
  // An animation that code has already put on track 0 is kept.
  if (!animationName.empty() && data_ && !state_.GetCurrent(0)) state_.SetAnimation(0, animationName, loop);
}

GameObject* SkeletonAnimation::FindPart(std::string_view partName) const {
  // A name with a slash is taken as a path from this object; a plain name is searched for at any
  // depth.
  if (partName.find('/') != std::string_view::npos) return gameObject()->Find(partName);
  // Depth first, so a part nested under another (eyes under the head) is found wherever it sits.
  std::vector<GameObject*> stack{gameObject()};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    // Children are pushed last to first so that the first child is popped next; of several parts
    // with one name, the first in tree order wins.
    for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->GetChild(i));
    if (o != gameObject() && o->name == partName) return o;
  }
  return nullptr;
}

SkeletonAnimation::Pose SkeletonAnimation::Current(const Part& p) const {
  const RectTransform& r = p.object->rect;
  return {r.anchoredPosition(), r.localScale(), r.localRotation(), p.object->activeSelf()};
}

// Binds the data to the object tree. The transforms the parts have at this moment become their
// rest pose, on which every clip is laid, so the tree should be in its neutral pose when this is
// called.
void SkeletonAnimation::SetSkeletonData(std::shared_ptr<const SkeletonData> data) {
  data_ = std::move(data);
  state_.SetData(data_);
  parts_.clear();
  // Entry ids start at 1, so 0 makes the next Apply treat its entry as new and record where the
  // blend starts.
  lastEntryId_ = 0;
  if (!data_) return;
  for (auto& clip : data_->animations)
    for (auto& tl : clip.parts) {
      // A part moved by several clips is entered once.
      if (std::any_of(parts_.begin(), parts_.end(), [&](const Part& p) { return p.name == tl.part; })) continue;
      GameObject* o = FindPart(tl.part);
      if (!o) {
        Debug::LogError("SkeletonAnimation on '{}': animation \"{}\" moves part \"{}\", which is not under it",
                        gameObject()->Path(), clip.name, tl.part);
        continue;
      }
      Part p{tl.part, o, {}, {}};
      p.rest = p.mixFrom = Current(p);
      parts_.push_back(std::move(p));
    }
}

void SkeletonAnimation::Apply() {
  if (parts_.empty()) return;
  // The newest entry on any track decides the blend: it fades in from whatever is on screen now.
  const TrackEntry* newest = nullptr;
  for (int i = 0; i < state_.trackCount(); ++i)
    if (const TrackEntry* e = state_.GetCurrent(i); e && (!newest || e->id > newest->id)) newest = e;
  // With no entry on any track the parts stay as they were last posed; they do not return to rest.
  if (!newest) return;
  if (newest->id != lastEntryId_) {
    for (Part& p : parts_) p.mixFrom = Current(p);
    lastEntryId_ = newest->id;
  }
  // With a mix of 0.2 s, track time 0.05 gives a blend of 0.25. A delayed entry has negative time,
  // which clamps to 0 and holds the old pose.
  float blend = newest->mixDuration > 0 ? std::clamp(newest->trackTime / newest->mixDuration, 0.0f, 1.0f) : 1.0f;

  for (Part& p : parts_) {
    // Each frame is built from the rest pose, not from the last frame, so offsets do not pile up:
    // rest x 10 with translate 5 stays at 15.
    Pose pose = p.rest;
    for (int i = 0; i < state_.trackCount(); ++i) {
      const TrackEntry* e = state_.GetCurrent(i);
      if (!e) continue;
      float time = e->AnimationTime();
      for (const PartTimeline& tl : e->animation->parts) {
        if (tl.part != p.name) continue;
        // Assigned, not added to what an earlier track gave: the highest track that names a part
        // decides its whole pose, and a channel it has no keys for goes back to rest.
        pose.position = p.rest.position + SampleTimeline(tl.translate, time, Vector2{});
        pose.rotation = p.rest.rotation + SampleTimeline(tl.rotate, time, 0.0f);
        pose.scale = p.rest.scale * SampleTimeline(tl.scale, time, Vector2{1, 1});
        pose.visible = SampleTimeline(tl.visible, time, p.rest.visible);
      }
    }
    // Visibility is not blended; it switches as soon as the new entry applies.
    if (blend < 1) {
      pose.position = Lerp(p.mixFrom.position, pose.position, blend);
      pose.rotation = Lerp(p.mixFrom.rotation, pose.rotation, blend);
      pose.scale = Lerp(p.mixFrom.scale, pose.scale, blend);
    }
    RectTransform& r = p.object->rect;
    // Setters run only on a difference, so a still pose writes nothing to the objects.
    if (r.anchoredPosition() != pose.position) r.SetAnchoredPosition(pose.position);
    if (r.localRotation() != pose.rotation) r.SetLocalRotation(pose.rotation);
    if (r.localScale() != pose.scale) r.SetLocalScale(pose.scale);
    if (p.object->activeSelf() != pose.visible) p.object->SetActive(pose.visible);
  }
}

void SkeletonAnimation::Update() {
  // The state moves first so that Apply shows this frame's time and any entry that has just taken
  // over.
  state_.Update(Time::deltaTime);
  Apply();
  const TrackEntry* newest = nullptr;
  for (int i = 0; i < state_.trackCount(); ++i)
    if (const TrackEntry* e = state_.GetCurrent(i); e && (!newest || e->id > newest->id)) newest = e;
  // A clip can finish before its fade does: a zero-length pose with a 0.2 s mix is complete after
  // one step but needs frames until 0.2 s.
  bool mixing = newest && newest->trackTime < newest->mixDuration;
  // Hidden under a picture that covers the screen, the character keeps its time but asks for no frames.
  if ((state_.IsAnimating() || mixing) && !gameObject()->hiddenOnScreen()) Engine::RequestAmbientFrame();
}

// Has to run before a prefab entry of this type is built, since components are created by their
// registered name.
void RegisterSkeletonComponents() { ComponentRegistry::Register<SkeletonAnimation>("SkeletonAnimation"); }

} // namespace engine
