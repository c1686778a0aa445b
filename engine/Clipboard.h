#pragma once
// The system clipboard: the window front connects the desktop's; headless runs keep the text in memory.
#include <functional>
#include <string>

namespace engine {

class Clipboard {
public:
  static void SetText(const std::string& text);
  static std::string GetText();
  // The front's clipboard; none keeps the text in this process only.
  static void SetSystem(std::function<void(const std::string&)> set, std::function<std::string()> get);
};

} // namespace engine
