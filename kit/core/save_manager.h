// Slip Away. The player's progress: the GameData record in memory (SaveManager::currentSave)
// and its file "GameSave.s" in the data folder, 239 bytes in the MS-NRBF binary layout.
// The boot component loads it; the game manager saves after a success, on pause and on quit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kit {

// All progress of the player. Members in declaration order, which is their order in the file.
struct GameData {
  std::int32_t level = 1;                    // the level to play next; 1 for a new player
  std::int32_t keyCount = 0;                 // keys gathered toward the chest room
  std::int32_t currencyCount = 0;            // the coin total
  float currentRewardLoadingPercent = 0.0f;  // reward bar fill [Limit: 0..1]
  float bestDistanceTravelled = 0.0f;        // carried from file to file unchanged

  bool operator==(const GameData&) const = default;
};

// Static owner of the record; never instantiated.
class SaveManager {
 public:
  SaveManager() = delete;

  // The record in use. Holds the defaults until the boot component stores LoadGame()'s result.
  static inline GameData currentSave{};

  // Writes currentSave to the file, replacing it whole. False (and a warning) if it failed or
  // if the last load kept a file it could not read (see below).
  static bool SaveGame();
  // Reads the file and returns its record; see below for a missing or damaged file.
  static GameData LoadGame();
  // Puts a fresh default record into currentSave, in memory only.
  static void ResetSave();

  // The save file's full path: the data folder joined with "GameSave.s".
  static std::filesystem::path SavePath();
  // Where a damaged save file is kept: the save path with ".bad" added.
  static std::filesystem::path DamagedSavePath();

  // The length of every file this game writes.
  static constexpr std::size_t fileSize = 239;

 private:
  static constexpr std::string_view fileName = "GameSave.s";
};

// LoadGame() always yields a record, so the caller can store it without a check:
// - No file: says "Creating save file in <path>" (info), writes currentSave (whatever it holds at
//   that moment) and reads that back. If even that write fails, it returns currentSave.
// - A file that cannot be read (a folder, a named pipe, a device such as /dev/zero behind a
//   link, no permission, a link to nowhere): warns with the path and the reason and returns
//   currentSave. The file may still hold the player's progress, so it is never moved, deleted
//   or written over: SaveGame() refuses (with a warning) until a later load reads it.
// - A file that is not this record (longer than fileSize, which is all that is ever read of
//   it, or wrong length, record bytes, names or types, not a GameData): warns with the path
//   and what was wrong, moves it to DamagedSavePath() (one copy, replaced each time), writes
//   a fresh default record in its place and returns that. If it cannot be moved aside it is
//   kept as an unreadable file is (above).
// - Streams of the same format whose five members come in another order (names permuted
//   together with their types and values) are read by member name. Nothing else is accepted.
// - Temporary files left by writers killed mid-write are ignored, and removed once no writer
//   can still be using them (platform::removeStaleTemporaryFiles).
// Several processes may save to one data folder at once: the last whole record wins.

}  // namespace kit
