#pragma once
// Models: typed data records, each with its own file under the persistent data directory, written as JSON
// encrypted twice (inner key, then outer key) and kept as Base64 text.
#include <string>
#include <vector>

class Model {
public:
  Model();
  virtual ~Model() = default;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  std::string SavePath;
  // The inner and the outer key, read from the settings "key1" and "key2".
  const std::string key1;
  const std::string key2;

  virtual void SaveData() {}
  virtual void LoadData() {}

protected:
  // Both keys are 16-byte AES keys; otherwise logs which setting is wrong (never its value).
  bool KeysUsable() const;
};

// The user record, members in the order they are written.
struct UserData {
  int blessingCnt = 0;
  std::vector<std::string> blessingContents;
  int wishIcon = 0;
};
