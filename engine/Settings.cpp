/*
 * Looks a setting up in turn among this process's overrides, the environment and a table merged
 * from two files. The table is filled by Load or by the first Get that reaches it. One mutex
 * guards both tables and the loaded flag: the public calls take it, and LoadLocked relies on its
 * caller holding it.
 */
#include "engine/Settings.h"

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Resources.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace engine {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

std::mutex g_mutex; // transports read settings from their worker threads
bool g_loaded = false;
Table g_files;     // the two files merged, the data directory's winning
Table g_overrides; // Set() of this process

// The parser quotes the text it last read, which may be part of a value; keep only where and what.
std::string ParserMessage(std::string message) {
  auto at = message.find("; last read:");
  if (at == std::string::npos) return message;
  // The search runs from the end because the quoted text may itself contain "; expected"; only the
  // last one can be the parser's own.
  auto expected = message.rfind("; expected");
  std::string tail = expected != std::string::npos && expected > at ? message.substr(expected) : std::string();
  return message.substr(0, at) + tail;
}

void ReadFile(const std::string& path, bool required, Table& into) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (required) Debug::LogWarning("settings file {} not found; the build's defaults are missing", path);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) {
    Debug::LogError("settings file {} cannot be read", path);
    return;
  }
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::exception& e) {
    Debug::LogError("settings file {} is not valid JSON: {}", path, ParserMessage(e.what()));
    return;
  }
  if (!doc.is_object()) {
    Debug::LogError("settings file {}: the top level is not an object; file ignored", path);
    return;
  }
  // Values are kept as text, so 42 becomes "42" and true becomes "true". A name already in the
  // table is overwritten, while a null leaves the earlier file's value standing.
  for (auto& [name, value] : doc.items()) {
    if (value.is_string())
      into[name] = value.get<std::string>();
    else if (value.is_number() || value.is_boolean())
      into[name] = value.dump();
    else if (!value.is_null())
      Debug::LogError("settings file {}: setting \"{}\" is not a text or a number; ignored", path, name);
  }
}

void LoadLocked() {
  g_files.clear();
  // The order decides who wins: the data directory's file is read second and overwrites equal
  // names.
  ReadFile(Resources::root() + "/settings.json", true, g_files);
  ReadFile(Application::persistentDataPath() + "/settings.json", false, g_files);
  g_loaded = true;
}

std::string EnvName(std::string_view name) {
  std::string env = "BLESSING_";
  // "font.size" becomes BLESSING_FONT_SIZE. The cast matters because isalnum is undefined for
  // negative char values.
  for (char c : name) env += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c)) : '_';
  return env;
}

} // namespace

void Settings::Load() {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked();
}

std::optional<std::string> Settings::Get(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (auto it = g_overrides.find(name); it != g_overrides.end()) return it->second;
  // A variable that is set but empty still counts and hides the files' value.
  if (const char* env = std::getenv(EnvName(name).c_str())) return std::string(env);
  if (!g_loaded) LoadLocked();
  if (auto it = g_files.find(name); it != g_files.end()) return it->second;
  return std::nullopt;
}

std::string Settings::Get(std::string_view name, std::string_view fallback) {
  auto v = Get(name);
  return v ? std::move(*v) : std::string(fallback);
}

int Settings::GetInt(std::string_view name, int fallback) {
  auto v = Get(name);
  if (!v) return fallback;
  int out = 0;
  auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
  // The whole text must be consumed, so "12px", "1.5" and an empty value all fall back, as does a
  // number too large for int.
  if (ec == std::errc() && end == v->data() + v->size()) return out;
  Debug::LogWarning("setting \"{}\" is not a whole number; using its default", name);
  return fallback;
}

void Settings::Set(std::string_view name, std::string value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_overrides.insert_or_assign(std::string(name), std::move(value));
}

void Settings::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_overrides.clear();
  g_files.clear();
  g_loaded = false;
}

} // namespace engine
