#pragma once
// The registry of models: one instance per model type, created (and loaded) on first request, all saved
// when the application quits or loses focus. A scene component; the scene holds one.
#include "engine/Component.h"
#include "save/Model.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SaveCenter : public engine::Component {
public:
  const char* TypeName() const override { return "SaveCenter"; }

  // The registered T, created and registered on first request; none when the name is held by another type.
  template <class T>
  T* GetData() {
    Model* m = Find(T::ModelName);
    if (!m) {
      AllSaveData.emplace_back(std::string(T::ModelName), std::make_unique<T>());
      m = AllSaveData.back().second.get();
    }
    return dynamic_cast<T*>(m);
  }

  void LoadAllData();
  void SaveAllData();
  std::string AllSavePath();

  void OnApplicationQuit() override;
  void OnApplicationFocus(bool hasFocus) override;

  // Model type name to instance, in the order of registration.
  std::vector<std::pair<std::string, std::unique_ptr<Model>>> AllSaveData;
  const std::string allSaveFileName = "AllSaveData";

private:
  friend struct SaveCenterTestAccess;

  template <class T>
  void SaveData() {
    if (Model* m = Find(T::ModelName))
      m->SaveData();
    else
      LogNotCreated(T::ModelName);
  }
  Model* Find(std::string_view name) const;
  static void LogNotCreated(std::string_view name);

  std::string _savePath;
};
