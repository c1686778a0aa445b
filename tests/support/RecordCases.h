/*
 * Builds a table of JSON texts, each paired with the answer expected for it. Record starts from
 * one sound object, lets a callback alter it and serialises the result; WithMember wraps that for
 * the common change of a single member. RecordCases collects the outcomes, adding a few raw texts
 * that aren't records at all. Nothing is shared between calls, so a case can't affect the next.
 */
#pragma once
// Edge-case cloud records with the verdict both sides must give: the service stores a sound one and refuses
// the others (400); the game's restore takes a sound one whole and leaves the store untouched for the others.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace recordcases {

struct RecordCase {
  // Points at a string literal, so it stays valid after the vector is gone.
  const char* what;
  std::string json;  // the record's JSON text (not always an object)
  bool sound;
};

// A record with every member set, then changed by edit.
template <class Edit>
std::string Record(Edit&& edit) {
  // Numbers are held as strings too, and the keys' spelling is part of the data: a respelled key
  // would count as one member missing and one extra.
  nlohmann::ordered_json r = {
      {"BlessingCnt", "120"},     {"Level", "3"},         {"BlessingContents", "愿望一|愿望二"},
      {"WishIconInd", "2"},       {"RandomTitles", "福,1|禄,0"}, {"UnlcokCats", "1|3"},
      {"UsingCatId", "3"},        {"TrusureBagExp", "40"}, {"TrusureBagLevel", "2"},
      {"HadTitle", "1,2|5,1"},    {"ClickReward", "2"},   {"RedBag", "1"},
      {"RedBagWish", "2"},        {"RedBagWishNew", "1"}, {"ShareCDStartTime", "1767225600"},
      {"FirstWishDay", "1767225600"}, {"AudioOpen", "1"},  {"BGMOpen", "0"},
      {"UserArea", "19"}};
  // The edit works on the JSON tree before it becomes text, so it can change a member's type as
  // well as its value: "3" can become the number 3.
  edit(r);
  return r.dump();
}

inline std::string WithMember(const char* name, nlohmann::ordered_json value) {
  // Assigning by key replaces a member that exists and appends one that doesn't; "Level" keeps the
  // count at 19, while "Cheat" makes it 20.
  return Record([&](nlohmann::ordered_json& r) { r[name] = std::move(value); });
}

inline std::vector<RecordCase> RecordCases() {
  using oj = nlohmann::ordered_json;
  std::string everyEmpty = Record([](oj& r) {
    // The binding refers to the members themselves, so the assignment changes r, not a copy.
    for (auto& [k, v] : r.items()) v = "";
  });
  return {
      {"every member set", Record([](oj&) {}), true},
      {"every member empty", everyEmpty, true},
      {"an int member empty", WithMember("Level", ""), true},
      {"UserArea empty", WithMember("UserArea", ""), true},
      {"negative int", WithMember("UserArea", "-7"), true},
      {"the smallest 32-bit int", WithMember("BlessingCnt", "-2147483648"), true},
      {"the largest 32-bit int", WithMember("BlessingCnt", "2147483647"), true},
      {"leading zeros", WithMember("Level", "007"), true},
      {"text members of any text", WithMember("HadTitle", "x,,|,|"), true},
      {"a plus sign", WithMember("Level", "+1"), false},
      {"a leading blank", WithMember("Level", " 1"), false},
      {"a trailing blank", WithMember("Level", "1 "), false},
      {"beyond 32 bits", WithMember("RedBag", "2147483648"), false},
      {"below 32 bits", WithMember("RedBag", "-2147483649"), false},
      {"a bare sign", WithMember("RedBag", "-"), false},
      {"a fraction", WithMember("TrusureBagExp", "1.5"), false},
      {"an exponent", WithMember("TrusureBagExp", "1e3"), false},
      {"hexadecimal", WithMember("TrusureBagExp", "0x10"), false},
      {"letters after digits", WithMember("BlessingCnt", "12a"), false},
      {"full-width digits", WithMember("Level", "３"), false},
      {"UserArea not a number", WithMember("UserArea", "广东"), false},
      {"an int member as a number", WithMember("Level", 3), false},
      {"a text member as a number", WithMember("BlessingContents", 5), false},
      {"a member null", WithMember("RedBagWish", nullptr), false},
      {"a member true", WithMember("AudioOpen", true), false},
      {"a member an object", WithMember("HadTitle", oj::object()), false},
      {"a member missing", Record([](oj& r) { r.erase("TrusureBagLevel"); }), false},
      {"the key with a trailing blank", Record([](oj& r) {
         // Removing one key and adding another keeps 19 members, so a check that only counts them
         // would miss this case.
         r.erase("TrusureBagLevel");
         r["TrusureBagLevel "] = "2";
       }), false},
      {"an extra member", WithMember("Cheat", "1"), false},
      {"an empty object", "{}", false},
      {"an array", "[\"3\"]", false},
      {"a string", "\"record\"", false},
      {"a number", "19", false},
      {"null", "null", false},
  };
}

}  // namespace recordcases
