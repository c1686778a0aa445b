#pragma once
// A countdown display: counts game seconds down from a start value to an end value, shows the time left
// on a text, fires each floor's event at the floor's interval while it runs and the completion event once
// it reaches the end. It runs on its own once started (while its object is active).
//
// In a prefab:
//   {"type": "Countdown", "CountdownFrom": 30, "textDisplay": "Text", "format": "mm:ss",
//    "floors": [{"interval": 0.2, "onFloor": [{"target": "/Canvas/GamePanel", "method": "GamePanel.OnClickGo"}]}],
//    "onComplete": [...], "autoStart": false}
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Prefab.h"

#include <string>
#include <vector>

namespace engine {

class Text;

class Countdown : public Component {
public:
  struct Floor {
    float interval = 1; // seconds between two firings; 0 or less: never fires
    Event<> onFloor;
    double accumulated = 0;
  };

  float CountdownFrom = 10; // the start value, seconds
  float CountdownTo = 0;    // the end value
  Text* textDisplay = nullptr;
  // "s": whole seconds left (rounded up); "mm:ss" and "hh:mm:ss": the same as a clock.
  std::string format = "s";
  bool autoStart = false; // runs from the start value on its first frame
  Event<> onComplete;

  float currentTime() const { return static_cast<float>(current_); }
  bool isRunning() const { return running_; }

  // Back to the start value, running.
  void Restart();
  // Runs on from where it stands.
  void StartCountdown();
  // Stops where it stands.
  void StopCountdown();

  // The floor at an index; made (with the default interval) when there are fewer floors.
  Floor& GetFloor(int index);
  int floorCount() const { return static_cast<int>(floors_.size()); }

  // The text shown for a number of seconds left in the current format.
  std::string FormatTime(float seconds) const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void Bind(Binder& b) override;

private:
  void Refresh();
  bool LoadFloors(const std::string& text);
  std::vector<Floor> floors_;
  double current_ = 0; // double: thousands of frame steps add up without drift
  bool running_ = false;
  bool started_ = false;
};

} // namespace engine
