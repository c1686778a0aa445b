#pragma once
// Animated characters: a character is a tree of picture parts (child objects found by name) moved, turned,
// scaled and shown or hidden by named keyframe animations. The animations live in a skeleton data file
// (JSON, loaded by resource path):
//
//   {"mix": 0.15,
//    "animations": {"idle": {"duration": 2.6, "parts": {
//        "head": {"rotate":    [{"t": 0, "v": 0, "ease": "inOut"}, {"t": 1.3, "v": 4}, {"t": 2.6, "v": 0}],
//                 "translate": [{"t": 0, "v": [0, 0]}, {"t": 1.3, "v": [0, -6]}],
//                 "scale":     [{"t": 0, "v": [1, 1]}],
//                 "visible":   [{"t": 0, "v": true}, {"t": 1.2, "v": false}]}}}}}
//
// The same object may sit inline in the character prefab, as the SkeletonAnimation entry's "animations" (and
// "mix") fields.
//
// Offsets are from the part's rest pose (its values in the prefab): translate adds canvas units (y down),
// rotate adds degrees (clockwise), scale multiplies, visible switches the part on or off. A key's "ease"
// shapes the segment from that key to the next: linear (default), step, in, out, inOut, outBack.
// Tracks play animations much as a skeletal runtime does: SetAnimation replaces, AddAnimation queues, and
// Start, Complete and End events report progress in game time.
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

enum class Ease { Linear, Step, In, Out, InOut, OutBack };
// Shapes progress t in [0, 1].
float ApplyEase(Ease ease, float t);

template <class V>
struct Keyframe {
  float time = 0;
  V value{};
  Ease ease = Ease::Linear;
};

// What one animation does to one part.
struct PartTimeline {
  std::string part;
  std::vector<Keyframe<Vector2>> translate;
  std::vector<Keyframe<float>> rotate;
  std::vector<Keyframe<Vector2>> scale;
  std::vector<Keyframe<bool>> visible;
};

struct AnimationClip {
  std::string name;
  float duration = 0;
  std::vector<PartTimeline> parts;
};

// Value of a timeline at a time: the first key's value before it, the last key's after it.
Vector2 SampleTimeline(const std::vector<Keyframe<Vector2>>& keys, float time, Vector2 fallback);
float SampleTimeline(const std::vector<Keyframe<float>>& keys, float time, float fallback);
bool SampleTimeline(const std::vector<Keyframe<bool>>& keys, float time, bool fallback);

struct SkeletonData {
  std::string name;
  float defaultMix = 0.15f; // seconds over which a new animation blends in from the pose on screen
  std::vector<AnimationClip> animations;
  const AnimationClip* FindAnimation(std::string_view animationName) const;
};

// Parses a skeleton data text; `name` is used in error lines. Answers none (with one error line) on a fault.
std::shared_ptr<const SkeletonData> ParseSkeletonData(std::string_view text, const std::string& name);
// Loads and caches a skeleton data file by resource path ("Characters/Skeletons/Cat1").
std::shared_ptr<const SkeletonData> LoadSkeletonData(std::string_view path);

// One animation playing or queued on a track.
struct TrackEntry {
  uint64_t id = 0;
  int trackIndex = 0;
  const AnimationClip* animation = nullptr;
  std::string animationName;
  bool loop = false;
  float trackTime = 0;     // seconds played; negative while a delayed start is pending
  float startAt = 0;       // for a queued entry: its predecessor's trackTime at which it takes over
  float mixDuration = 0;   // seconds of blending in from the pose on screen
  // The time within the animation: wraps while looping, holds at the end otherwise.
  float AnimationTime() const;
  bool IsComplete() const; // played through at least once
};

class AnimationState {
public:
  explicit AnimationState(std::shared_ptr<const SkeletonData> data = nullptr);
  void SetData(std::shared_ptr<const SkeletonData> data);
  const SkeletonData* data() const { return data_.get(); }

  // Replaces what the track plays, at once, and drops its queue. Answers none (one error line) for an
  // animation the data does not have, leaving the track as it was.
  TrackEntry* SetAnimation(int trackIndex, std::string_view animationName, bool loop);
  // Queues an animation after the last one of the track. delay > 0: seconds after the previous one started;
  // delay <= 0: when the previous one completes, plus delay. On an empty track it starts after delay.
  TrackEntry* AddAnimation(int trackIndex, std::string_view animationName, bool loop, float delay = 0);
  TrackEntry* GetCurrent(int trackIndex);
  const TrackEntry* GetCurrent(int trackIndex) const;
  void ClearTrack(int trackIndex);
  void ClearTracks();
  int trackCount() const { return static_cast<int>(tracks_.size()); }

  // Advances every track by deltaTime × timeScale, takes queued entries over and fires the events.
  void Update(float deltaTime);
  // Whether the pose still changes: something plays, blends in or waits in a queue.
  bool IsAnimating() const;

  float timeScale = 1;
  Event<const TrackEntry&> Start;    // an entry became current
  Event<const TrackEntry&> Complete; // an entry reached its end (every loop while looping)
  Event<const TrackEntry&> End;      // an entry stopped being current (replaced or cleared)

private:
  struct Track {
    std::unique_ptr<TrackEntry> current;
    std::deque<std::unique_ptr<TrackEntry>> queue;
  };
  struct Pending {
    int kind; // 0 start, 1 complete, 2 end
    TrackEntry entry;
  };
  std::unique_ptr<TrackEntry> MakeEntry(int trackIndex, const AnimationClip* clip, bool loop);
  Track& TrackAt(int index);
  void Fire(std::vector<Pending>& pending);

  std::shared_ptr<const SkeletonData> data_;
  std::vector<Track> tracks_;
  uint64_t nextId_ = 0;
};

// The animated character: poses the parts under its object from the animations of its AnimationState.
// Fields "animations" and "mix" hold the data inline, or "skeletonData" names a data file; "animationName"/"loop"
// start an animation on the first frame;
// "timeScale" speeds the whole character up or down. While it animates it asks for the next frame.
class SkeletonAnimation : public Component {
public:
  const char* TypeName() const override { return "SkeletonAnimation"; }

  std::string skeletonDataAsset;
  std::string animationName;
  float mix = -1; // inline data: seconds of blending between animations (the data's default when negative)
  bool loop = true;

  AnimationState& state() { return state_; }
  // Sets the data in code (tests, tools); parts are found again and their rest pose taken as they are now.
  void SetSkeletonData(std::shared_ptr<const SkeletonData> data);
  // The part object by name anywhere under the character (depth first), or none.
  GameObject* FindPart(std::string_view partName) const;
  // Poses the parts for the current track times.
  void Apply();

  void Awake() override;
  void Start() override;
  void Update() override;
  void Bind(Binder& b) override;

private:
  struct Pose {
    Vector2 position, scale{1, 1};
    float rotation = 0;
    bool visible = true;
  };
  struct Part {
    std::string name;
    GameObject* object = nullptr;
    Pose rest, mixFrom;
  };
  Pose Current(const Part& p) const;
  std::shared_ptr<const SkeletonData> data_;
  std::vector<Part> parts_;
  AnimationState state_;
  uint64_t lastEntryId_ = 0;
  std::string inlineAnimations_; // the "animations" field as JSON text
};

// Registers SkeletonAnimation with the prefab loader.
void RegisterSkeletonComponents();

} // namespace engine
