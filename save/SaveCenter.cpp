/*
 * Passes loading and saving on to the registered models, in their order of registration; both
 * quitting and losing focus lead to a full save.
 */
#include "save/SaveCenter.h"

#include "engine/Application.h"
#include "engine/Log.h"

#include <algorithm>
#include <cctype>

Model* SaveCenter::Find(std::string_view name) const {
  for (auto& [n, m] : AllSaveData)
    if (n == name) return m.get();
  return nullptr;
}

void SaveCenter::LogNotCreated(std::string_view name) { engine::Debug::LogError("{}还未创建", name); }

void SaveCenter::LoadAllData() {
  for (auto& entry : AllSaveData) entry.second->LoadData();
}

void SaveCenter::SaveAllData() {
  for (auto& entry : AllSaveData) entry.second->SaveData();
}

std::string SaveCenter::AllSavePath() {
  // all_of is true for an empty string, so the first call builds the path and later ones return
  // the stored value.
  bool blank = std::all_of(_savePath.begin(), _savePath.end(), [](unsigned char c) { return std::isspace(c); });
  if (blank) _savePath = engine::Application::persistentDataPath() + "/save/" + allSaveFileName;
  return _savePath;
}

void SaveCenter::OnApplicationQuit() { SaveAllData(); }

void SaveCenter::OnApplicationFocus(bool hasFocus) {
  if (!hasFocus) SaveAllData();
}
