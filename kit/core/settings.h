// Slip Away. The player's settings (sound, music, vibration) and their file "Settings.json" in
// the data folder beside the save. Read when the game scene loads, written whole (atomically)
// after each change, and applied to the sound buses and the haptics.
#pragma once

#include <filesystem>
#include <string>

namespace kit {

struct PlayerSettings {
  bool sound = true;      // the effects bus
  bool music = true;      // the music bus
  bool vibration = true;  // haptics

  bool operator==(const PlayerSettings&) const = default;
};

class Settings {
 public:
  Settings() = delete;

  // The settings in force.
  static PlayerSettings current;

  // The file's full path: the save's folder joined with "Settings.json".
  static std::filesystem::path Path();
  // Reads the file into `current` and applies it. No file: the defaults, quietly. A damaged
  // file (not JSON, a switch that is not true or false): the defaults, with a warning naming
  // the file and what was wrong; the file is left for the next write to replace.
  static void Load();
  // Writes `current` atomically; false (and a warning) when that failed.
  static bool Save();
  // Turns the sound buses and the haptics on or off as `current` says.
  static void Apply();
  // Changes one switch, applies and saves.
  static void Set(const PlayerSettings& settings);

  // The file's text for these settings, and the settings a text holds (an error when damaged).
  static std::string Encode(const PlayerSettings& settings);
  static bool Decode(const std::string& text, PlayerSettings& out, std::string& error);
};

}  // namespace kit
