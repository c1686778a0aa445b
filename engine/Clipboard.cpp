/*
 * Keeps the last text set in this process and also passes it to the connected clipboard; reads ask
 * that clipboard when a getter is connected, else answer the kept text.
 */
#include "engine/Clipboard.h"

namespace engine {

namespace {
std::string g_text;
std::function<void(const std::string&)> g_set;
std::function<std::string()> g_get;
} // namespace

void Clipboard::SetText(const std::string& text) {
  g_text = text;
  if (g_set) g_set(text);
}

std::string Clipboard::GetText() { return g_get ? g_get() : g_text; }

void Clipboard::SetSystem(std::function<void(const std::string&)> set, std::function<std::string()> get) {
  g_set = std::move(set);
  g_get = std::move(get);
}

} // namespace engine
