#pragma once
// The user model: blessing count, blessing texts and wish icon, in "<data dir>/save/UserData".
#include "save/Model.h"

#include <string_view>

class UserModel : public Model {
public:
  // The name SaveCenter registers the model under.
  static constexpr std::string_view ModelName = "UserModel";

  UserModel(); // loads the file, creating it when absent

  UserData userData;

  void SaveData() override;
  void LoadData() override;
  void DeleteData();

  UserData& GetUserTokenData() { return userData; }
  int GetBlessingCnt() const { return userData.blessingCnt; }
  void SetBlessingCnt(int add) { userData.blessingCnt += add; }
  std::vector<std::string>& GetBlessingContents() { return userData.blessingContents; }
  void AddBlessingContent(std::string content) { userData.blessingContents.push_back(std::move(content)); }
  int GetWishIcon() const { return userData.wishIcon; }
  void SetWishIcon(int ind) { userData.wishIcon = ind; }

private:
  // Set while saving would destroy something (a file that could not be read or put aside) or cannot work
  // (no keys): why the file is not written.
  std::string blocked_;
  void StartFresh();
  void KeepAside(const std::string& why);
};
