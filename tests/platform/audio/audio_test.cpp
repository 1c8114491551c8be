// Slip Away tests. Synthesised clips, the mixer's voices and sound players.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/audio.h"
#include "platform/audio/register.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Audio;
using platform::AudioClips;

float peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

TEST(AudioClipsTest, EveryBuiltinIsAShortAudibleClipWithinRange) {
  struct Length {
    const char* name;
    float min, max;  // seconds
  };
  const Length lengths[] = {{"Coin", 0.2f, 0.4f}, {"Hit", 0.2f, 0.4f}, {"Whoosh", 0.3f, 0.7f}, {"Pop", 0.05f, 0.2f},
                            {"Fireworks", 1.0f, 2.0f}, {"Win", 0.7f, 1.3f}, {"Fail", 1.0f, 1.6f}};
  ASSERT_EQ(std::size(lengths), AudioClips::builtinNames().size());
  for (const Length& l : lengths) {
    const platform::AudioClip* c = AudioClips::find(l.name);
    ASSERT_NE(c, nullptr) << l.name;
    EXPECT_GE(c->duration(), l.min) << l.name;
    EXPECT_LE(c->duration(), l.max) << l.name;
    EXPECT_GT(peak(c->samples), 0.5f) << l.name;
    EXPECT_LE(peak(c->samples), 1.0f) << l.name;
    EXPECT_LT(std::abs(c->samples.front()), 0.01f) << l.name;  // no click at the start
  }
  EXPECT_EQ(AudioClips::find("Coin"), AudioClips::find("Coin"));  // made once
}

class MixerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Audio::stopAll();
    Audio::setMuted(false);
  }
  std::vector<float> mixed(int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    Audio::mix(out.data(), frames);
    return out;
  }
  const platform::AudioClip& coin = *AudioClips::find("Coin");
};

TEST_F(MixerTest, APlayedClipIsHeardUnlessMuted) {
  Audio::play(coin);
  EXPECT_GT(peak(mixed(2048)), 0.1f);
  Audio::setMuted(true);
  EXPECT_EQ(peak(mixed(2048)), 0.0f);
  EXPECT_EQ(Audio::playingCount(), 1);  // muted voices go on
}

TEST_F(MixerTest, EachBusHasItsOwnVolume) {
  using platform::AudioBus;
  Audio::play(coin, 1, 1, false, AudioBus::Music);
  const float both = peak(mixed(1024));
  Audio::stopAll();
  Audio::play(coin, 1, 1, false, AudioBus::Music);
  Audio::setBusVolume(AudioBus::Effects, 0);  // the effects' switch leaves the music
  EXPECT_NEAR(peak(mixed(1024)), both, 1e-6f);
  Audio::setBusVolume(AudioBus::Music, 0);
  EXPECT_EQ(peak(mixed(1024)), 0.0f);
  Audio::setBusVolume(AudioBus::Music, 1);
  Audio::setBusVolume(AudioBus::Effects, 1);
}

TEST_F(MixerTest, VoicesEndAfterTheirClipUnlessLooping) {
  struct Case {
    float pitch;
    bool loop;
    float after;  // seconds, as a fraction of the clip's length
    bool playing;
  };
  const Case cases[] = {{1, false, 0.9f, true}, {1, false, 1.05f, false}, {2, false, 0.55f, false},
                        {0.5f, false, 1.9f, true}, {1, true, 3.5f, true}};
  for (const Case& c : cases) {
    auto v = Audio::play(coin, 1, c.pitch, c.loop);
    Audio::advance(coin.duration() * c.after);
    EXPECT_EQ(Audio::isPlaying(v), c.playing) << c.pitch << " " << c.loop << " " << c.after;
    Audio::stopAll();
  }
}

TEST_F(MixerTest, StaleHandlesAndAFullMixerAreHarmless) {
  auto first = Audio::play(coin);
  Audio::stop(first);
  EXPECT_FALSE(Audio::isPlaying(first));
  Audio::stop(first);  // again: nothing
  std::vector<platform::VoiceHandle> all;
  for (int i = 0; i < Audio::kMaxVoices + 1; ++i) all.push_back(Audio::play(coin));
  EXPECT_EQ(Audio::playingCount(), Audio::kMaxVoices);
  EXPECT_FALSE(Audio::isPlaying(all.front()));  // the oldest made room
  EXPECT_TRUE(Audio::isPlaying(all.back()));
}

TEST(AudioDeviceTest, OpensTheDummyDeviceOrReportsWhy) {
  // ctest runs this with SDL_AUDIODRIVER=dummy; without a device the game goes on regardless.
  auto error = Audio::open();
  if (error) {
    EXPECT_FALSE(Audio::deviceOpen());
  } else {
    EXPECT_TRUE(Audio::deviceOpen());
  }
  Audio::close();
  EXPECT_FALSE(Audio::deviceOpen());
}

class SoundPlayerTest : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override { platform::registerAudioComponents(r); }
  std::filesystem::path assetsRoot() const override { return TEST_DATA_DIR; }
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().setBuildList({"players", "bad_clip"});
  }
  void TearDown() override {
    Audio::stopAll();
    EngineTest::TearDown();
  }
};

TEST_F(SoundPlayerTest, PlaysOnStartRestartsOnPlayAndStopsWhenDisabled) {
  ASSERT_FALSE(engine().scenes().loadNow("players", platform::LoadMode::Single));
  step();
  auto* player = engine().findFirst<platform::SoundPlayer>();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->isPlaying());
  stepSeconds(AudioClips::find("Win")->duration() + 0.1f);  // the silent mixer keeps time
  EXPECT_FALSE(player->isPlaying());
  player->play();
  EXPECT_TRUE(player->isPlaying());
  player->node().setActive(false);
  EXPECT_FALSE(player->isPlaying());
}

TEST_F(SoundPlayerTest, UnknownClipInAFileIsRejectedByName) {
  auto error = engine().scenes().loadNow("bad_clip", platform::LoadMode::Single);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("unknown sound clip 'NoSuchClip'"), std::string::npos) << *error;
}

}  // namespace
