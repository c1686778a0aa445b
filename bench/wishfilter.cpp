// The blocked-word filter of the wish screen: one change of a 200-character wish against the whole blocked-word
// table, as the input field runs it (the set text raises the change, the filter sets the cleaned text). Three
// inputs: only Chinese characters with no blocked word (the common keystroke), Chinese mixed with letters, digits
// and punctuation, and a text with three blocked words hidden by blanks and letters (the filter runs again on
// every cleaned text). Prints median, p99 and max in microseconds; the target is a median below 200 us.
#include "config/ConfigLoader.h"
#include "core/GameManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"
#include "panels/WishPanel.h"
#include "tests/support/FakeServices.h"
#include "ui/UIComponents.h"

#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 20000;
constexpr size_t kLength = 200; // characters

// A text of exactly kLength characters made by repeating the pieces.
std::string Repeat(const std::vector<std::string>& pieces) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; chars < kLength; ++i, ++chars)
    out += pieces[i % pieces.size()];
  return out;
}

std::vector<std::string> Characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

using benchtime::Stats;

Stats Measure(engine::InputField* field, const std::string& input, std::string* result) {
  std::vector<double> v;
  v.reserve(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    field->SetText({}); // untimed: the empty text has nothing to filter
    const auto t0 = Clock::now();
    field->SetText(input);
    const auto t1 = Clock::now();
    v.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  *result = field->text();
  return benchtime::Summarise(std::move(v));
}

} // namespace

int main() {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/bench-wishfilter-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  engine::Debug::SetLevel(engine::LogLevel::Off);
  engine::Resources::SetRoot(BLESSING_ASSETS_DIR);
  engine::RegisterWidgetComponents();
  RegisterUIComponents();
  std::string error;
  if (!engine::PlayerPrefs::Open(dir + "/store", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  engine::Random::Seed(7);
  NoScreens screens;
  Game game; // the bench's run
  game.services = {.screens = &screens};
  engine::GameObject::Create("GameManager", nullptr, &game)->AddComponent<GameManager>();

  engine::GameObject* object = engine::GameObject::Create("WishPanel", nullptr, &game);
  object->AddComponent<engine::CanvasGroup>();
  auto* field = engine::GameObject::Create("inputField", object)->AddComponent<engine::InputField>();
  auto* panel = object->AddComponent<WishPanel>();
  panel->inputField = field;
  panel->Start(); // reads the table and listens to the field, as on the first frame
  if (panel->shielding.empty()) {
    std::fprintf(stderr, "no blocked-word table under %s\n", BLESSING_ASSETS_DIR);
    return 1;
  }

  const std::string clean =
      Repeat(Characters("愿家人身体健康万事如意平安喜乐岁岁年年花开富贵前程似锦心想事成吉祥如意福寿安康"));
  const std::string mixed = Repeat(Characters("愿望：2027年全家 happy，身体健康! 工作顺利 OK～学业进步 A+、"));
  // Three blocked words, each split by a blank or a letter, among ordinary text.
  std::string dirty = "愿望：混 a 蛋走开，去x死吧，白 痴";
  for (size_t n = Characters(dirty).size(); n < kLength; ++n)
    dirty += "福";

  struct Row {
    const char* name;
    const std::string* input;
  };
  const Row rows[] = {{"Chinese only, nothing blocked", &clean},
                      {"mixed with letters and digits", &mixed},
                      {"three blocked words hidden", &dirty}};
  std::printf("%zu blocked words, %zu-character inputs, %d runs each\n", panel->shielding.size(), kLength, kRuns);
  bool ok = true;
  for (const Row& row : rows) {
    std::string result;
    const Stats s = Measure(field, *row.input, &result);
    std::printf("%-34s median %8.2f us   p99 %8.2f us   max %9.2f us   (%zu -> %zu characters)\n", row.name, s.median,
                s.p99, s.max, Characters(*row.input).size(), Characters(result).size());
    ok = ok && s.median < 200;
    if (row.input != &dirty && result != *row.input) {
      std::fprintf(stderr, "the filter changed an input without blocked words: %s\n", result.c_str());
      return 1;
    }
    if (row.input == &dirty && result == *row.input) {
      std::fprintf(stderr, "the filter left the blocked words in\n");
      return 1;
    }
  }
  std::printf("target (median < 200 us for every input): %s\n", ok ? "met" : "MISSED");

  engine::Engine::Reset();
  engine::PlayerPrefs::Close();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
