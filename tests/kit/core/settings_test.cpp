// Slip Away tests. The player's settings file: what is switched off stays off after a restart
// (a fresh read of the file), it reaches the sound buses and the haptics, and a damaged file
// gives the defaults with a warning that names it.
#include "kit/core/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/audio/audio.h"
#include "platform/fx/haptics.h"
#include "platform/io/data_folder.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using kit::PlayerSettings;
using kit::Settings;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::DataFolder::setOverride(data_.path()); }
  void TearDown() override {
    Settings::current = PlayerSettings{};
    Settings::Apply();
    platform::DataFolder::clearOverride();
  }
  void put(const std::string& text) { std::ofstream(Settings::Path()) << text; }

  testing_support::TempFolder data_;
  testing_support::LogCapture log_;
};

TEST_F(SettingsTest, WhatIsSwitchedOffStaysOffAfterARestartAndReachesTheSoundAndHaptics) {
  Settings::Load();
  EXPECT_EQ(Settings::current, PlayerSettings{}) << "no file: everything on";
  EXPECT_TRUE(log_.warnings().empty());
  for (const PlayerSettings chosen : {PlayerSettings{false, true, true}, PlayerSettings{true, false, false},
                                      PlayerSettings{false, false, false}, PlayerSettings{}}) {
    Settings::Set(chosen);
    Settings::current = PlayerSettings{!chosen.sound, !chosen.music, !chosen.vibration};
    Settings::Load();  // as the next start does
    EXPECT_EQ(Settings::current, chosen);
    EXPECT_EQ(platform::Audio::busVolume(platform::AudioBus::Effects), chosen.sound ? 1.0f : 0.0f);
    EXPECT_EQ(platform::Audio::busVolume(platform::AudioBus::Music), chosen.music ? 1.0f : 0.0f);
    EXPECT_EQ(platform::Haptics::enabled(), chosen.vibration);
  }
  EXPECT_TRUE(log_.warnings().empty());
}

TEST_F(SettingsTest, ADamagedFileGivesTheDefaultsWithAWarning) {
  struct Case {
    const char* what;
    std::string text;
    const char* said;
  };
  const Case cases[] = {
      {"cut short", "{\"sound\": fal", "not a JSON object"},
      {"not an object", "[true, false]", "not a JSON object"},
      {"a switch that is not a switch", "{\"sound\": false, \"music\": \"off\"}", "\"music\" is \"off\""},
      {"empty", "", "not a JSON object"},
  };
  for (const Case& c : cases) {
    log_.clear();
    put(c.text);
    Settings::current = PlayerSettings{false, false, false};
    Settings::Load();
    EXPECT_EQ(Settings::current, PlayerSettings{}) << c.what;
    ASSERT_EQ(log_.warnings().size(), 1u) << c.what;
    EXPECT_THAT(log_.warnings()[0], ::testing::HasSubstr(Settings::Path().string())) << c.what;
    EXPECT_THAT(log_.warnings()[0], ::testing::HasSubstr(c.said)) << c.what;
    EXPECT_EQ(platform::Audio::busVolume(platform::AudioBus::Music), 1.0f) << c.what;
  }
  // The next change writes a whole file again.
  Settings::Set(PlayerSettings{true, false, true});
  Settings::current = PlayerSettings{};
  log_.clear();
  Settings::Load();
  EXPECT_EQ(Settings::current, (PlayerSettings{true, false, true}));
  EXPECT_TRUE(log_.warnings().empty());
}

// Switches another version of the game may add are left alone.
TEST_F(SettingsTest, UnknownSwitchesAreIgnored) {
  put("{\"sound\": false, \"leftHanded\": true}");
  Settings::Load();
  EXPECT_EQ(Settings::current, (PlayerSettings{false, true, true}));
  EXPECT_TRUE(log_.warnings().empty());
}

}  // namespace
