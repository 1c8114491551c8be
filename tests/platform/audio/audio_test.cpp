// Slip Away tests. Synthesised clips, the mixer's voices and sound players.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/register.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Audio;
using platform::AudioClips;

// Largest absolute sample, so negative swings count too. An empty buffer gives 0.
float peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

// The largest change between neighbouring samples of a stretch: what a click would exceed.
float largestStep(const std::vector<float>& s, std::size_t from, std::size_t to) {
  float step = 0;
  for (std::size_t i = from + 1; i < to; ++i) step = std::max(step, std::abs(s[i] - s[i - 1]));
  return step;
}

TEST(AudioClipsTest, EveryCueIsAShortAudibleClipThatStartsAndEndsInSilence) {
  struct Length {
    const char* name;
    float min, max;  // seconds
  };
  const Length lengths[] = {{"Coin", 0.2f, 0.4f},      {"Hit", 0.2f, 0.4f},     {"Whoosh", 0.3f, 0.7f},
                            {"Pop", 0.05f, 0.2f},      {"Fireworks", 1.0f, 2.0f}, {"Win", 0.7f, 1.3f},
                            {"Fail", 1.0f, 1.6f},      {"Tap", 0.03f, 0.1f},    {"Hide", 0.2f, 0.5f},
                            {"Reveal", 0.15f, 0.4f},   {"Spotted", 0.3f, 0.6f}, {"Leap", 0.3f, 0.6f},
                            {"Death", 0.9f, 1.3f},     {"Pickup", 0.2f, 0.4f}, {"Confetti", 0.3f, 0.7f}};
  std::size_t cues = 0;
  for (const std::string& name : AudioClips::builtinNames()) cues += AudioClips::isLoop(name) ? 0 : 1;
  ASSERT_EQ(std::size(lengths), cues) << "every built-in cue has its row";
  for (const Length& l : lengths) {
    const platform::AudioClip* c = AudioClips::find(l.name);
    ASSERT_NE(c, nullptr) << l.name;
    EXPECT_FALSE(AudioClips::isLoop(l.name)) << l.name;
    EXPECT_GE(c->duration(), l.min) << l.name;
    EXPECT_LE(c->duration(), l.max) << l.name;
    EXPECT_GT(peak(c->samples), 0.5f) << l.name;
    EXPECT_LE(peak(c->samples), 1.0f) << l.name;
    EXPECT_LT(std::abs(c->samples.front()), 0.01f) << l.name;  // no click as it starts
    EXPECT_LT(std::abs(c->samples.back()), 0.01f) << l.name;   // nor as it ends
  }
  EXPECT_EQ(AudioClips::find("Coin"), AudioClips::find("Coin"));  // made once
}

// Each setting's loop: whole bars long, heard all through (no 100 ms without sound), within
// range, and its end runs on into its start as smoothly as it moves anywhere else.
TEST(AudioClipsTest, TheMusicLoopsAreSeamlessAndNeverFallSilent) {
  struct Loop {
    const char* name;
    float bpm;
  };
  for (const Loop& l : {Loop{"MusicTown", 120}, Loop{"MusicPark", 96}, Loop{"MusicHarbour", 108}}) {
    SCOPED_TRACE(l.name);
    const platform::AudioClip* c = AudioClips::find(l.name);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(AudioClips::isLoop(l.name));
    const float bars = c->duration() / (4 * 60 / l.bpm);
    EXPECT_NEAR(bars, std::round(bars), 1e-3f) << "whole bars";
    EXPECT_GE(std::round(bars), 4.0f);
    EXPECT_GT(c->duration(), 8.0f);
    EXPECT_LT(c->duration(), 30.0f);
    const auto& s = c->samples;
    EXPECT_LE(peak(s), 1.0f);
    const std::size_t window = Audio::kSampleRate / 10;
    for (std::size_t at = 0; at + window <= s.size(); at += window) {
      float sum = 0;
      for (std::size_t i = at; i < at + window; ++i) sum += s[i] * s[i];
      ASSERT_GT(std::sqrt(sum / static_cast<float>(window)), 0.01f) << "silent at " << static_cast<float>(at) / Audio::kSampleRate << " s";
    }
    // The seam: the step from the last sample to the first is no bigger than the loop's own
    // steps near it, and the mixer's looping voice crosses it the same way.
    const float around = std::max(largestStep(s, 0, 2048), largestStep(s, s.size() - 2048, s.size()));
    EXPECT_LE(std::abs(s.front() - s.back()), around * 1.05f);
    auto v = Audio::play(*c, 1, 1, true, platform::AudioBus::Music);
    Audio::advance(static_cast<float>(s.size() - 1024) / Audio::kSampleRate);
    std::vector<float> out(2 * 2048);
    Audio::mix(out.data(), 2048);
    std::vector<float> left(2048);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i];
    EXPECT_LE(largestStep(left, 0, left.size()), around * 1.05f + 1e-4f);
    EXPECT_TRUE(Audio::isPlaying(v)) << "still looping";
    Audio::stopAll();
  }
}

// Clips being made on a worker thread are found, once, by everyone who asks meanwhile.
TEST(AudioClipsTest, APreparedClipIsMadeOnceAndFoundByEveryoneWhoAsks) {
  AudioClips::prepare({"MusicHarbour", "Coin", "NoSuchClip"});
  std::vector<const platform::AudioClip*> found(6, nullptr);
  {
    std::vector<std::thread> askers;
    for (std::size_t i = 0; i < found.size(); ++i)
      askers.emplace_back([&found, i] { found[i] = AudioClips::find(i % 2 ? "MusicHarbour" : "Coin"); });
    for (std::thread& t : askers) t.join();
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    ASSERT_NE(found[i], nullptr);
    EXPECT_EQ(found[i], found[i % 2]) << "one clip a name";
  }
  EXPECT_EQ(found[1]->name, "MusicHarbour");
  EXPECT_GT(peak(found[1]->samples), 0.5f);
  EXPECT_EQ(found[0], AudioClips::find("Coin"));
  // A name that is not built in is left to find(), which says there is no such clip.
  EXPECT_EQ(AudioClips::find("NoSuchClip"), nullptr);
}

// A run that is never heard makes each built-in clip for its length alone: as long as the whole
// clip, so the silent mixer ends its voices on the same frame, and whole again once heard.
TEST(AudioClipsTest, AClipNeverHeardHasTheWholeClipsLengthAndNoSamples) {
  AudioClips::setHeard(false);
  std::vector<const platform::AudioClip*> timed;
  for (const std::string& name : AudioClips::builtinNames()) timed.push_back(AudioClips::find(name));
  AudioClips::setHeard(true);
  for (std::size_t i = 0; i < timed.size(); ++i) {
    const std::string& name = AudioClips::builtinNames()[i];
    SCOPED_TRACE(name);
    const platform::AudioClip* whole = AudioClips::find(name);
    ASSERT_NE(timed[i], nullptr);
    ASSERT_NE(whole, nullptr);
    EXPECT_NE(timed[i], whole);
    EXPECT_TRUE(timed[i]->samples.empty());
    EXPECT_EQ(timed[i]->length, whole->samples.size());
    EXPECT_EQ(whole->length, whole->samples.size());
    // Both voices end together, and the timed one's mix is silence.
    auto a = Audio::play(*timed[i]), b = Audio::play(*whole);
    Audio::setMuted(true);
    std::vector<float> out(2 * 512);
    const auto frames = static_cast<int>(whole->length);
    for (int done = 0; done + 512 <= frames; done += 512) Audio::mix(out.data(), 512);
    EXPECT_EQ(Audio::isPlaying(a), Audio::isPlaying(b));
    Audio::mix(out.data(), 512);
    EXPECT_FALSE(Audio::isPlaying(a));
    EXPECT_FALSE(Audio::isPlaying(b));
    Audio::setMuted(false);
    a = Audio::play(*timed[i]);
    Audio::mix(out.data(), 512);
    EXPECT_EQ(peak(out), 0.0f);
    Audio::stopAll();
  }
  // A name that is neither built in nor a file is still unknown.
  AudioClips::setHeard(false);
  EXPECT_EQ(AudioClips::find("NoSuchClip"), nullptr);
  AudioClips::setHeard(true);
}

class MixerTest : public ::testing::Test {
 protected:
  // The mixer's state is static and outlives each test. Voices or muting left behind would change
  // the counts and peaks of the next one.
  void TearDown() override {
    Audio::stopAll();
    Audio::setMuted(false);
  }
  std::vector<float> mixed(int frames) {
    // Two samples per frame, one for each stereo channel, so 2048 frames need 4096 floats.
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
  // Pitch scales the playing time. At pitch 2 the clip lasts half its length, so it is over at
  // 0.55; at 0.5 it lasts twice as long, so it still plays at 1.9. The looping voice is in its
  // fourth round at 3.5.
  const Case cases[] = {{1, false, 0.9f, true}, {1, false, 1.05f, false}, {2, false, 0.55f, false},
                        {0.5f, false, 1.9f, true}, {1, true, 3.5f, true}};
  for (const Case& c : cases) {
    auto v = Audio::play(coin, 1, c.pitch, c.loop);
    // Moves the voices on by time alone, without mixing a buffer.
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
  // One more than the mixer holds. The first voice was stopped above, so only the last call finds
  // it full.
  for (int i = 0; i < Audio::kMaxVoices + 1; ++i) all.push_back(Audio::play(coin));
  EXPECT_EQ(Audio::playingCount(), Audio::kMaxVoices);
  EXPECT_FALSE(Audio::isPlaying(all.front()));  // the oldest made room
  EXPECT_TRUE(Audio::isPlaying(all.back()));
}

// A fade moves the voice's volume evenly to its end and, asked to, stops the voice there; the
// mixed output follows it without a jump.
TEST_F(MixerTest, AFadeRampsTheVolumeAndMayEndTheVoice) {
  const platform::AudioClip& loop = *AudioClips::find("MusicTown");
  struct Case {
    float from, to, seconds;
    bool stopAtEnd;
    float halfway;  // the volume half the fade in
    bool playingAfter;
  };
  const Case cases[] = {{1, 0, 1, true, 0.5f, false}, {0, 0.8f, 0.5f, false, 0.4f, true},
                        {0.6f, 0.2f, 2, false, 0.4f, true}, {1, 0, 0, true, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " in " << c.seconds);
    auto v = Audio::play(loop, c.from, 1, true);
    Audio::fade(v, c.to, c.seconds, c.stopAtEnd);
    if (c.seconds > 0) {
      Audio::advance(c.seconds / 2);
      EXPECT_NEAR(Audio::voiceVolume(v), c.halfway, 0.01f);
      Audio::advance(c.seconds / 2 + 0.01f);
    }
    EXPECT_EQ(Audio::isPlaying(v), c.playingAfter);
    if (c.playingAfter) {
      EXPECT_NEAR(Audio::voiceVolume(v), c.to, 1e-4f);
    }
    Audio::stopAll();
  }
  // Mixed, a quick fade to silence leaves no step larger than the music's own.
  auto v = Audio::play(loop, 1, 1, true);
  Audio::fade(v, 0, 0.05f, true);
  std::vector<float> out(2 * 4096);
  Audio::mix(out.data(), 4096);
  EXPECT_FALSE(Audio::isPlaying(v));
  EXPECT_EQ(out[2 * 4095], 0.0f);
  std::vector<float> left(4096);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i];
  EXPECT_LE(largestStep(left, 0, left.size()), largestStep(loop.samples, 0, 4096) + 1e-4f);
  Audio::fade(v, 1, 1);  // a stale handle: nothing
  EXPECT_EQ(Audio::voiceVolume(v), 0.0f);
}

TEST_F(MixerTest, CountsTheVoicesStartedOfEachClip) {
  const auto before = Audio::started("Coin");
  Audio::setMuted(true);  // asked for is asked for, heard or not
  Audio::play(coin);
  Audio::play(coin);
  EXPECT_EQ(Audio::started("Coin") - before, 2u);
  EXPECT_EQ(Audio::started("NoSuchClip"), 0u);
}

TEST(AudioDeviceTest, OpensTheDummyDeviceOrReportsWhy) {
  // ctest runs this with SDL_AUDIODRIVER=dummy; without a device the game goes on regardless.
  auto error = Audio::open();
  // A value here means that opening failed. Either outcome passes, as long as deviceOpen agrees
  // with it.
  if (error) {
    EXPECT_FALSE(Audio::deviceOpen());
  } else {
    EXPECT_TRUE(Audio::deviceOpen());
  }
  // Called even after a failed open, and must still leave the device closed.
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
    // Voices belong to the static mixer, not the engine, so they are stopped before the engine is
    // torn down.
    Audio::stopAll();
    EngineTest::TearDown();
  }
};

TEST_F(SoundPlayerTest, PlaysOnStartRestartsOnPlayAndStopsWhenDisabled) {
  // loadNow returns an error or nothing, so false means the scene loaded.
  ASSERT_FALSE(engine().scenes().loadNow("players", platform::LoadMode::Single));
  // The player starts on the first frame after loading, without a call to play.
  step();
  auto* player = engine().findFirst<platform::SoundPlayer>();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->isPlaying());
  // The extra 0.1 s carries the time past the clip's end, so the check does not hang on the exact
  // last frame.
  stepSeconds(AudioClips::find("Win")->duration() + 0.1f);  // the silent mixer keeps time
  EXPECT_FALSE(player->isPlaying());
  player->play();
  EXPECT_TRUE(player->isPlaying());
  // Takes effect at once: no frame is stepped before the check.
  player->node().setActive(false);
  EXPECT_FALSE(player->isPlaying());
}

TEST_F(SoundPlayerTest, UnknownClipInAFileIsRejectedByName) {
  auto error = engine().scenes().loadNow("bad_clip", platform::LoadMode::Single);
  // Stops the test when there is no error, since the next line reads its text.
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("unknown sound clip 'NoSuchClip'"), std::string::npos) << *error;
}

}  // namespace
