// Slip Away fuzzing. The save reader: the input is the data folder's GameSave.s, read by
// SaveManager::LoadGame() as the boot component reads it. Whatever the file holds, loading
// yields a record, and the save file is afterwards a whole record or the input left untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/core/save_manager.h"
#include "platform/core/log.h"
#include "platform/io/data_folder.h"
#include "platform/io/files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::Log::setSink([](platform::LogLevel, std::string_view) {});
  std::filesystem::create_directories(fuzzing::scratch() / "data");
  platform::DataFolder::setOverride(fuzzing::scratch() / "data");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = kit::SaveManager::SavePath();
  fuzzing::writeBytes(path, data, size);
  kit::SaveManager::currentSave = {};
  kit::SaveManager::currentSave = kit::SaveManager::LoadGame();
  // A load leaves the input as it was (a record read as it stands) or a whole fresh record.
  const auto after = platform::readFile(path, kit::SaveManager::fileSize);
  const bool untouched = after.ok() && after.bytes == std::vector<std::uint8_t>(data, data + size);
  if (!untouched && !(after.ok() && after.bytes.size() == kit::SaveManager::fileSize)) std::abort();
  // What was read writes back as a whole record.
  if (kit::SaveManager::SaveGame()) {
    const auto written = platform::readFile(path, kit::SaveManager::fileSize);
    if (!written.ok() || written.bytes.size() != kit::SaveManager::fileSize) std::abort();
  }
  return 0;
}
