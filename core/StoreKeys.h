#pragma once
// The keys of the player's stored values, spelled once. The texts are the store's: a key with a trailing
// blank ("TrusureBagLevel ") is another key than the one without.
namespace StoreKeys {
inline constexpr const char* BlessingCnt = "BlessingCnt";
inline constexpr const char* Level = "Level";
inline constexpr const char* BlessingContents = "BlessingContents";
inline constexpr const char* WishIconInd = "WishIconInd";
inline constexpr const char* RandomTitles = "RandomTitles";
inline constexpr const char* UnlcokCats = "UnlcokCats";
inline constexpr const char* UsingCatId = "UsingCatId";
inline constexpr const char* TrusureBagExp = "TrusureBagExp";
inline constexpr const char* TrusureBagLevel = "TrusureBagLevel "; // the trailing blank is part of the key
inline constexpr const char* HadTitle = "HadTitle";
inline constexpr const char* ClickReward = "ClickReward";
inline constexpr const char* RedBag = "RedBag";
inline constexpr const char* RedBagWish = "Wish";
inline constexpr const char* RedBagWishNew = "WishNew";
inline constexpr const char* ShareCDStartTime = "ShareCDStartTime";
inline constexpr const char* FirstWishDay = "FirstWishDay";
inline constexpr const char* AudioOpen = "AudioOpen";
inline constexpr const char* BGMOpen = "BGMOpen";
inline constexpr const char* UserArea = "UserArea";
// Not one of the player's 19 values (the cloud record does not carry it): 1 once the wish of the stored
// row of random titles has been paid, so a lit row pays one wish whatever restarts follow. A fresh row
// clears it in the same transaction that stores the row.
inline constexpr const char* RandomTitlesWished = "RandomTitlesWished";
// The cloud sync's bookkeeping, JSON texts. The base: the record last exchanged with the cloud and its
// version, {"version": N, "record": {...}}, or {"version": null, "record": null} when the cloud had none.
inline constexpr const char* CloudBase = "CloudBase";
// The record sent and not yet answered, noted before it goes: {"baseVersion": N or null, "record": {...}}.
inline constexpr const char* CloudInFlight = "CloudInFlight";
// Local records that a merge or restore replaced, oldest first: [{"time": unix seconds, "record": {...}}].
inline constexpr const char* CloudBackups = "CloudBackups";
// The sign-in's own pair, outside the player's 19 values: the local calendar day of the last claim (days
// since 1970-01-01) and the days claimed in a row up to it (0..7).
inline constexpr const char* SignInDay = "SignInDay";
inline constexpr const char* SignInStreak = "SignInStreak";
} // namespace StoreKeys
