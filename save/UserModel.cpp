/*
 * Keeps the user record in memory and in one encrypted file. Loading removes the outer layer with
 * key2 and the inner one with key1, then parses the JSON; saving takes the same path backwards and
 * swaps the new file in whole. A missing file leads to a new record written at once, an invalid
 * one is first renamed aside. When the keys are unusable, or a file in place can be neither read
 * nor moved, blocked_ keeps saving off until another load clears it.
 */
#include "save/UserModel.h"

#include "engine/Application.h"
#include "engine/Log.h"
#include "save/EncryptAndDecrypt.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ToJson(const UserData& d) {
  // The ordered type keeps the members in the order they are added. dump throws on a string that
  // is not valid UTF-8, so the wishes in the record must be valid UTF-8.
  nlohmann::ordered_json j;
  j["blessingCnt"] = d.blessingCnt;
  j["blessingContents"] = d.blessingContents;
  j["wishIcon"] = d.wishIcon;
  return j.dump();
}

// A member that is absent keeps its initial value; one of the wrong type makes the record invalid.
std::optional<UserData> FromJson(const std::string& text, std::string* why) {
  // The false makes a syntax error come back as a discarded value instead of an exception.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    *why = "the decrypted text is not a JSON object";
    return std::nullopt;
  }
  UserData d;
  // Fails only for a member that is present and not an integer; 3.0 counts as the wrong type too.
  auto intMember = [&](const char* name, int& into) {
    auto it = j.find(name);
    if (it == j.end()) return true;
    if (!it->is_number_integer()) return false;
    into = it->get<int>();
    return true;
  };
  bool ok = intMember("blessingCnt", d.blessingCnt) && intMember("wishIcon", d.wishIcon);
  if (auto it = j.find("blessingContents"); ok && it != j.end()) {
    ok = it->is_array();
    // If the member is not an array, ok is already false and the first pass breaks before it adds
    // anything.
    for (auto& e : *it) {
      if (!e.is_string()) ok = false;
      if (!ok) break;
      d.blessingContents.push_back(e.get<std::string>());
    }
  }
  if (!ok) {
    *why = "a member of the record has the wrong type";
    return std::nullopt;
  }
  return d;
}

// Through a temporary file and a rename, so that a crash mid-save leaves the previous save whole.
bool WriteWhole(const std::string& path, const std::string& text, std::string* why) {
  std::error_code ec;
  // The player's save is the player's own: its folder 0700, the file 0600.
  engine::Application::MakePrivateDirectory(fs::path(path).parent_path().string(), ec);
  // In the same folder as the save, so the rename stays within one file system, where it replaces
  // the old file in a single step.
  const std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  // write may take only part of the text, so the loop continues from the bytes already done.
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A signal arrived before a byte was written; this is no failure, so try again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the save's name on an
  // incomplete file.
  bool ok = done == text.size() && fsync(fd) == 0;
  // Read before close, which may change errno.
  if (!ok) *why = std::strerror(errno);
  close(fd);
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    *why = std::strerror(errno);
    ok = false;
  }
  if (!ok) fs::remove(tmp, ec);
  return ok;
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

} // namespace

UserModel::UserModel() {
  // LoadData needs the path, so it is set first. Called from a constructor, the virtual call
  // reaches this class's own version.
  SavePath = engine::Application::persistentDataPath() + "/save/UserData";
  LoadData();
}

// SaveData writes nothing while blocked_ is set, so this is called only with it empty.
void UserModel::StartFresh() {
  userData = UserData{};
  SaveData();
}

void UserModel::KeepAside(const std::string& why) {
  std::string aside = SavePath + ".corrupt-" + Timestamp();
  std::error_code ec;
  // The time stamp has whole seconds, so a second bad file within the same second gets "-1" at the
  // end; without this the rename would replace the first one.
  for (int n = 1; fs::exists(aside, ec); ++n) aside = SavePath + ".corrupt-" + Timestamp() + "-" + std::to_string(n);
  fs::rename(SavePath, aside, ec);
  if (ec) {
    blocked_ = "the invalid file in place could not be put aside";
    userData = UserData{};
    engine::Debug::LogError("user save {} is not a valid save ({}) and cannot be moved to {} ({}); it is left in "
                            "place and not overwritten, this run starts from a new record",
                            SavePath, why, aside, ec.message());
    return;
  }
  engine::Debug::LogError("user save {} is not a valid save ({}); kept as {}, starting from a new record", SavePath,
                          why, aside);
  StartFresh();
}

void UserModel::LoadData() {
  // Each load judges the file anew, so a successful reload allows saving again.
  blocked_.clear();
  if (!KeysUsable()) {
    // Without the keys nothing can be read, and the file is no less valid for it: leave it alone.
    blocked_ = "the save keys are not set";
    userData = UserData{};
    engine::Debug::LogError("user save {} not loaded: the save keys are not set", SavePath);
    return;
  }
  std::error_code ec;
  if (!fs::exists(SavePath, ec)) {
    StartFresh();
    return;
  }
  std::ifstream in(SavePath, std::ios::binary);
  std::stringstream buf;
  if (in.is_open()) buf << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    blocked_ = "the file in place cannot be read";
    userData = UserData{};
    engine::Debug::LogError("user save {} cannot be read ({}); it is left in place and not overwritten", SavePath,
                            std::strerror(errno));
    return;
  }
  std::string text = buf.str();
  // An editor's final newline is not damage.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();

  std::string why;
  auto inner = EncryptAndDecrypt::Decrypt(text, key2, &why);
  if (!inner) return KeepAside("outer layer: " + why);
  // The outer layer's plain text is the inner layer's Base64, so it goes in as it is.
  auto json = EncryptAndDecrypt::Decrypt(*inner, key1, &why);
  if (!json) return KeepAside("inner layer: " + why);
  auto record = FromJson(*json, &why);
  if (!record) return KeepAside(why);
  // The record in memory is replaced only after both layers and all members have passed.
  userData = std::move(*record);
}

void UserModel::SaveData() {
  if (!blocked_.empty()) {
    engine::Debug::LogError("user save {} not written: {}", SavePath, blocked_);
    return;
  }
  auto inner = EncryptAndDecrypt::Encrypt(ToJson(userData), key1);
  auto outer = inner ? EncryptAndDecrypt::Encrypt(*inner, key2) : std::nullopt;
  if (!outer) {
    engine::Debug::LogError("user save {} not written: the record cannot be encrypted", SavePath);
    return;
  }
  std::string why;
  if (!WriteWhole(SavePath, *outer, &why)) engine::Debug::LogError("user save {} not written: {}", SavePath, why);
}

// Removes only the file, and an absent one is no error. The record stays in memory, so a later
// SaveData can create the file again.
void UserModel::DeleteData() {
  std::error_code ec;
  fs::remove(SavePath, ec);
  if (ec) engine::Debug::LogError("user save {} cannot be deleted: {}", SavePath, ec.message());
}
