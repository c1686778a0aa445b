#pragma once
// The records of the designer's tables. Each table is "Configs/Json/<RecordType>" holding {"info": [rows]};
// the member names of a row are the field names below. Records are created once, when their table is first
// used, and shared read-only by every caller.
#include <string>

// Base of every table record: the row id, unique within its table.
struct Config {
  int id = 0;
  virtual ~Config() = default;
};

// One ad offer of the main screen.
struct AdConfig : Config {
  static constexpr const char* kFullName = "AdConfig"; // the table's name
  int Type = 0;          // 1 blessing offer, 2 red-bag offer, 3 cat offer
  float Ratio = 0;       // chance in percent of one roll (and its growth per failed roll)
  int AdCD = 0;          // cool-down in seconds
  std::string Value;     // the reward: "N" (multiplier), "N" (DropConfig id) or "min,max" (points) by Type
  int EffectTime = 0;    // seconds the reward lasts
  int AdExistTime = 0;   // seconds the offer stays on the main screen
  std::string AdCD2;     // "min,max": range of the random quiet wait in seconds
};

// A named constant; readers truncate value towards zero.
struct ConstConfig : Config {
  static constexpr const char* kFullName = "ConstConfig"; // the table's name
  float value = 0;
  std::string stringVal;
};

// A weighted choice of a drop group: entries "count,groupId,weight" joined by '|'.
struct DropConfig : Config {
  static constexpr const char* kFullName = "DropConfig"; // the table's name
  std::string DorpGroupString;
};

// One row of a drop group.
struct DropGroupConfig : Config {
  static constexpr const char* kFullName = "DropGroupConfig"; // the table's name
  int groupId = 0;
  int propID = 0;      // a TitleConfig id
  int configType = 0;
  int propCount = 0;
  int dropWeight = 0;
  bool isFixed = false; // always awarded, before any random pass
  bool isBack = false;  // put back into the pool after it is awarded
};

// Points needed per level over an inclusive range of levels.
struct LevelConfig : Config {
  static constexpr const char* kFullName = "LevelConfig"; // the table's name
  std::string LevelRange; // "first,last"
  int ClickCnt = 0;
  int DropID = 0;         // DropConfig of the red bags of these levels
};

struct ProvinceConfig : Config {
  static constexpr const char* kFullName = "ProvinceConfig"; // the table's name
  std::string Province;
};

struct ShareConfig : Config {
  static constexpr const char* kFullName = "ShareConfig"; // the table's name
  std::string Content;
  std::string ImageURL;
};

// A word that wish texts must not contain.
struct ShieldingConfig : Config {
  static constexpr const char* kFullName = "ShieldingConfig"; // the table's name
  std::string name;
};

struct TitleConfig : Config {
  static constexpr const char* kFullName = "TitleConfig"; // the table's name
  std::string Name; // also the key of the title in the stored row of random titles
  int Exp = 0;
  int Star = 0;
  int Limit = 0;    // cap of an owned count after a red-bag rain (row 1 only)
};

struct TreasureBagConfig : Config {
  static constexpr const char* kFullName = "TreasureBagConfig"; // the table's name
  int Level = 0;
  int Exp = 0;      // 0 shows the bar full
  int ClickCnt = 0; // points per tap once a set is exchanged at this level
};
