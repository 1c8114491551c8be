// Slip Away. The player's settings file.
#include "kit/core/settings.h"

#include <nlohmann/json.hpp>

#include "kit/core/save_manager.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/fx/haptics.h"
#include "platform/io/files.h"

namespace kit {

// Keeps the three switches in one static record and carries them between a JSON file, memory, the
// audio buses and the haptics. Load fills the record from the file, or with the defaults when the
// file is absent or rejected, and then applies it. Set replaces the record, applies it and writes
// it out. Code that assigns the record directly changes neither the outputs nor the file until
// Apply and Save run.
PlayerSettings Settings::current;

namespace {
constexpr std::size_t kMaxFileSize = 4096;  // a settings file is a few dozen bytes
// Encode dereferences what field returns for each of these names, so a name added here also needs
// a branch in field, or Encode follows a null pointer.
constexpr const char* kSwitches[] = {"sound", "music", "vibration"};

bool* field(PlayerSettings& s, std::string_view name) {
  if (name == "sound") return &s.sound;
  if (name == "music") return &s.music;
  if (name == "vibration") return &s.vibration;
  return nullptr;
}
}  // namespace

std::filesystem::path Settings::Path() { return SaveManager::SavePath().parent_path() / "Settings.json"; }

std::string Settings::Encode(const PlayerSettings& settings) {
  nlohmann::json j;
  PlayerSettings s = settings;
  for (const char* name : kSwitches) j[name] = *field(s, name);
  return j.dump(2) + "\n";
}

bool Settings::Decode(const std::string& text, PlayerSettings& out, std::string& error) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    error = "not a JSON object";
    return false;
  }
  // Decoding into a local leaves out untouched when a later switch is rejected. A switch the text
  // lacks keeps its default, so {"music": false} still gives sound and vibration on.
  PlayerSettings read;
  for (const auto& [name, value] : j.items()) {
    bool* target = field(read, name);
    if (!target) continue;  // a switch of a later version: kept out of the way
    if (!value.is_boolean()) {
      error = "\"" + name + "\" is " + value.dump() + ", not true or false";
      return false;
    }
    *target = value.get<bool>();
  }
  out = read;
  return true;
}

void Settings::Load() {
  const std::filesystem::path path = Path();
  current = PlayerSettings{};
  if (!platform::pathMissing(path)) {
    const platform::ReadResult file = platform::readFile(path, kMaxFileSize);
    std::string error;
    if (!file.ok()) error = file.error;
    else if (file.bytes.size() > kMaxFileSize) error = "longer than " + std::to_string(kMaxFileSize) + " bytes";
    else Decode(std::string(file.bytes.begin(), file.bytes.end()), current, error);
    if (!error.empty()) {
      current = PlayerSettings{};
      platform::Log::warning("Settings file " + path.string() + " is damaged (" + error +
                             "); using the default settings");
    }
  }
  Apply();
}

bool Settings::Save() {
  const std::string text = Encode(current);
  const std::filesystem::path path = Path();
  const platform::IoStatus status = platform::writeFileAtomic(
      path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!status.ok()) {
    platform::Log::warning("Settings not saved: " + status.error);
    return false;
  }
  return true;
}

void Settings::Apply() {
  platform::Audio::setBusVolume(platform::AudioBus::Effects, current.sound ? 1.0f : 0.0f);
  platform::Audio::setBusVolume(platform::AudioBus::Music, current.music ? 1.0f : 0.0f);
  platform::Haptics::setEnabled(current.vibration);
}

void Settings::Set(const PlayerSettings& settings) {
  // The change takes effect before the write, so it stays in force for this run even if saving
  // fails; Save's result is dropped here and its warning is the only sign.
  current = settings;
  Apply();
  Save();
}

}  // namespace kit
