/*
 * Checks how player data is encrypted, written to disk and read back, from the cipher up to the
 * registry that saves the models. A record goes out as JSON, encrypted with key1 and then with
 * key2, and comes back in the reverse order. The fixture gives each test a fresh data directory
 * and both keys, which must be set before a UserModel is built, because its constructor already
 * reads or creates the file. The last test drives a SaveCenter through focus loss and quit and
 * uses fresh models to see what reached the disk.
 */
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "save/EncryptAndDecrypt.h"
#include "save/SaveCenter.h"
#include "save/SaveComponents.h"
#include "save/UserModel.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using engine::LogCapture;

// Reaches the registry's private save of one type.
struct SaveCenterTestAccess {
  // Forwards to the private member template. It stands outside the unnamed namespace because a
  // struct of this name in there would be a different type, without the access.
  template <class T>
  static void SaveData(SaveCenter& c) {
    c.SaveData<T>();
  }
};

namespace {

// Test keys, and vectors computed with `openssl enc -aes-128-ecb -K <hex of key> | base64`.
constexpr const char* kKey1 = "abcdefghijklmnop";
// Both keys are 16 characters long, the key length of AES-128.
constexpr const char* kKey2 = "qrstuvwxyzabcdef";
constexpr const char* kInitialJson = R"({"blessingCnt":0,"blessingContents":[],"wishIcon":0})";
// The initial JSON after both layers. Its 52 bytes are padded to 64 and become 88 Base64
// characters; the second layer pads those to 96 bytes, which gives 128 characters.
constexpr const char* kInitialFile = "CdgO8ZaSkiL1knMfUCfdv67LCC+royzSRYPbIMR3/fyRyoWW7FZh5ozPwr52x8LJfzLpq2Pb4EqRRTNInjTy"
                                     "4WjTVFX0KqNxHfoBvXpEbGPJz+54mmIXTQjI1QrAeFEM";

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// model opens it.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Builds the content of a save file: k1 makes the inner layer, k2 the outer one. The results are
// dereferenced unchecked, so the JSON must not be empty and both keys must have 16 bytes.
std::string Twice(const std::string& json, const char* k1 = kKey1, const char* k2 = kKey2) {
  return *EncryptAndDecrypt::Encrypt(*EncryptAndDecrypt::Encrypt(json, k1), k2);
}

class SaveTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::Engine::Reset();
    oldData_ = engine::Application::persistentDataPath();
    // A writable array and not a pointer to a literal, because mkdtemp replaces the six X in
    // place.
    char tmpl[] = "/tmp/save-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    engine::Application::SetPersistentDataPath(dir_);
    engine::Settings::Set("key1", kKey1);
    engine::Settings::Set("key2", kKey2);
  }
  void TearDown() override {
    engine::Engine::Reset();
    engine::Application::SetPersistentDataPath(oldData_);
    engine::Settings::Clear();
    fs::remove_all(dir_);
  }
  std::string File() const { return dir_ + "/save/UserData"; }
  // Lists the rejected saves that were moved aside. The save directory must exist, since the
  // iterator throws otherwise.
  std::vector<std::string> AsideFiles() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir_ + "/save"))
      if (e.path().filename().string().starts_with("UserData.corrupt-")) out.push_back(e.path().string());
    return out;
  }
  std::string dir_, oldData_;
};

TEST(EncryptAndDecrypt, KnownAnswers) {
  struct Case {
    const char* plain;
    const char* cipher;
  };
  // The first text is exactly 16 bytes and so needs a second block for padding. The second is 12
  // bytes in UTF-8 and fits into one block, 24 Base64 characters.
  for (auto c : {Case{"hello, blessing!", "ZBtffvEyyAsi1a7Q2IiFB45kzoc/F027JCP82BRYDhU="},
                 Case{"心想事成", "Du1QEQ0+KbaKQDcT9fEnog=="},
                 Case{kInitialJson, "tkHvKfkkrBQoc0ZB28YYP+bJjLUr7+02xKll9XxCd0u+pTWnWqwA5Cbo2C/gOyTgJKATdLuMG03ND36o"
                                    "PFX2rQ=="}}) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(EncryptAndDecrypt::Encrypt(c.plain, kKey1), std::optional<std::string>(c.cipher));
    EXPECT_EQ(EncryptAndDecrypt::Decrypt(c.cipher, kKey1), std::optional<std::string>(c.plain));
  }
  // A 16-byte content takes a whole block of padding: 32 bytes, 44 Base64 characters.
  EXPECT_EQ(EncryptAndDecrypt::Encrypt("0123456789abcdef", kKey1)->size(), 44u);
}

TEST(EncryptAndDecrypt, RoundTripAndRefusals) {
  // The lengths sit around the block size: 1 byte, 15 bytes with a single byte of padding, and
  // 1000 bytes over many blocks. The last text is multi-byte UTF-8.
  for (const std::string& x :
       {std::string("a"), std::string(15, 'x'), std::string(1000, 'y'), std::string("许愿|平安,1")}) {
    auto c = EncryptAndDecrypt::Encrypt(x, kKey2);
    ASSERT_TRUE(c);
    EXPECT_EQ(EncryptAndDecrypt::Encrypt(x, kKey2), c); // deterministic
    EXPECT_EQ(EncryptAndDecrypt::Decrypt(*c, kKey2), x);
  }
  EXPECT_EQ(EncryptAndDecrypt::Encrypt("", kKey1), std::nullopt);
  EXPECT_EQ(EncryptAndDecrypt::Decrypt("", kKey1), std::nullopt);
  {
    LogCapture capture;
    EXPECT_EQ(EncryptAndDecrypt::Encrypt("x", "short"), std::nullopt);
    ASSERT_EQ(capture.Errors().size(), 1u);
    // The error may report the bad key but must not print its text.
    EXPECT_FALSE(capture.Contains("short"));
  }
  // Four ways to be malformed: a length that is no multiple of four, characters outside the
  // alphabet, valid Base64 of 12 bytes that is no whole cipher block, and a good text that lost
  // its closing "=".
  for (const char* bad : {"abc", "!!!!", "ZBtffvEyyAsi1a7Q", "ZBtffvEyyAsi1a7Q2IiFB45kzoc/F027JCP82BRYDhU"}) {
    std::string why;
    EXPECT_EQ(EncryptAndDecrypt::Decrypt(bad, kKey1, &why), std::nullopt) << bad;
    EXPECT_FALSE(why.empty());
  }
  // ECB does not check the key itself; a wrong one is noticed by what the decrypted bytes look
  // like, such as broken padding.
  EXPECT_EQ(EncryptAndDecrypt::Decrypt("ZBtffvEyyAsi1a7Q2IiFB45kzoc/F027JCP82BRYDhU=", kKey2), std::nullopt);
}

TEST_F(SaveTest, NewModelWritesTheInitialRecordAndRoundTrips) {
  {
    UserModel m;
    EXPECT_EQ(m.SavePath, File());
    EXPECT_EQ(testsupport::ReadFile(File()), kInitialFile);
    // SetBlessingCnt adds to the count instead of replacing it: 2 and then 3 give 5.
    m.SetBlessingCnt(2);
    m.SetBlessingCnt(3);
    EXPECT_EQ(m.GetBlessingCnt(), 5);
    m.AddBlessingContent("心想事成");
    // The quotes must be escaped in the JSON, and the bar is plain text here, since the wishes are
    // kept as an array.
    m.AddBlessingContent("\"quoted\" | text");
    m.SetWishIcon(4);
    // Nothing is written until a save.
    EXPECT_EQ(testsupport::ReadFile(File()), kInitialFile);
    m.SaveData();
  }
  // Encryption is deterministic, so comparing the files byte for byte also fixes the member order
  // and the spacing of the JSON.
  EXPECT_EQ(testsupport::ReadFile(File()),
            Twice(R"({"blessingCnt":5,"blessingContents":["心想事成","\"quoted\" | text"],"wishIcon":4})"));
  UserModel again;
  EXPECT_EQ(again.GetBlessingCnt(), 5);
  EXPECT_EQ(again.GetBlessingContents(), (std::vector<std::string>{"心想事成", "\"quoted\" | text"}));
  EXPECT_EQ(again.GetWishIcon(), 4);
  again.DeleteData();
  EXPECT_FALSE(fs::exists(File()));
  // Deleting removes the file but leaves the values in memory as they were.
  EXPECT_EQ(again.GetBlessingCnt(), 5);
}

TEST_F(SaveTest, InvalidFileIsKeptAsideAndReplacedByTheInitialRecord) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The cases fail at successively later steps of loading: the outer layer, the inner layer, the
  // JSON parser and the type of a member. With the keys swapped, the outer layer is opened with a
  // key that did not make it.
  const Case cases[] = {
      {"not Base64", "this is not a save"},
      {"written with other keys", Twice(R"({"blessingCnt":9,"blessingContents":[],"wishIcon":1})", kKey2, kKey1)},
      {"inner layer not Base64", *EncryptAndDecrypt::Encrypt("%%%%", kKey2)},
      {"broken JSON", Twice(R"({"blessingCnt":9,)")},
      {"wrong member type", Twice(R"({"blessingCnt":"nine","blessingContents":[],"wishIcon":1})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a clean directory the file set aside by the previous case would be counted too, and
    // the check for exactly one would fail.
    fs::remove_all(dir_ + "/save");
    fs::create_directories(dir_ + "/save");
    Write(File(), c.bytes);
    LogCapture capture;
    // Construction does all the work: it tries to load, moves the bad file aside unchanged and
    // writes the initial record in its place.
    UserModel m;
    EXPECT_EQ(m.GetBlessingCnt(), 0);
    EXPECT_TRUE(m.GetBlessingContents().empty());
    auto aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(aside[0]), c.bytes);
    EXPECT_EQ(testsupport::ReadFile(File()), kInitialFile);
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_TRUE(capture.Contains(File()));
    // The one error names both the save and where it went, so the old bytes can be found again.
    EXPECT_TRUE(capture.Contains(aside[0]));
  }
}

TEST_F(SaveTest, MissingKeysLeaveTheFileAlone) {
  fs::create_directories(dir_ + "/save");
  const std::string saved = Twice(R"({"blessingCnt":7,"blessingContents":[],"wishIcon":0})");
  Write(File(), saved);
  // The file is valid, but without key2 it cannot be opened. That must not be treated as a damaged
  // save: no moving aside, no initial record over it, and the later SaveData must not write
  // either.
  engine::Settings::Set("key2", "");
  LogCapture capture;
  UserModel m;
  m.SetBlessingCnt(1);
  m.SaveData();
  EXPECT_EQ(testsupport::ReadFile(File()), saved);
  EXPECT_TRUE(AsideFiles().empty());
  EXPECT_TRUE(capture.Contains("key2"));
  // The message names the missing setting but not the value of the key that is present.
  EXPECT_FALSE(capture.Contains(kKey1));
}

struct CountingModel : Model {
  static constexpr std::string_view ModelName = "CountingModel";
  int saves = 0, loads = 0;
  void SaveData() override { ++saves; }
  void LoadData() override { ++loads; }
};
// Shares its ModelName with CountingModel but is another type, to test a name clash in the
// registry.
struct Impostor : Model {
  static constexpr std::string_view ModelName = "CountingModel";
};

TEST_F(SaveTest, SaveCenterSavesEveryModelOnQuitAndFocusLoss) {
  RegisterSaveComponents();
  SaveCenter* center = engine::GameObject::Create("SaveCenter")->AddComponent<SaveCenter>();
  ASSERT_NE(center, nullptr);
  {
    LogCapture capture;
    // Saving a type that was never requested just logs that it has not been created; the model is
    // not made on the way.
    SaveCenterTestAccess::SaveData<UserModel>(*center);
    EXPECT_TRUE(capture.Contains("UserModel还未创建"));
  }
  UserModel* user = center->GetData<UserModel>();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(center->GetData<UserModel>(), user);
  CountingModel* counting = center->GetData<CountingModel>();
  // The name is already taken by a model of another type, so the answer is null instead of a
  // wrongly cast pointer, and the registry stays at two entries.
  EXPECT_EQ(center->GetData<Impostor>(), nullptr);
  EXPECT_EQ(center->AllSaveData.size(), 2u);
  EXPECT_EQ(center->AllSavePath(), dir_ + "/save/AllSaveData");

  user->SetBlessingCnt(3);
  // Each loss of focus saves, even twice in a row, while gaining focus does not: three calls, two
  // saves.
  engine::Engine::Get().ApplicationFocus(false);
  engine::Engine::Get().ApplicationFocus(false);
  engine::Engine::Get().ApplicationFocus(true);
  EXPECT_EQ(counting->saves, 2);
  // A second, temporary model reads the file, so the 3 shows that the save reached the disk and
  // not just the registry's own object.
  EXPECT_EQ(UserModel().GetBlessingCnt(), 3);

  user->SetWishIcon(2);
  engine::Engine::Get().ApplicationQuit();
  EXPECT_EQ(counting->saves, 3);
  EXPECT_EQ(UserModel().GetWishIcon(), 2);

  center->LoadAllData();
  // Exactly one load means that GetData did not call LoadData when it created the model.
  EXPECT_EQ(counting->loads, 1);
}

} // namespace
