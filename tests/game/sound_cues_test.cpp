// Slip Away tests. The game's sounds start in the frame of their event: the level's music as it
// loads, the hide and the reveal as the runner crosses a crowd's box, the officer's sting as his
// "!" shows and his leap, the death; and never more than once an event.
#include "kit/effects/cues/sound_cues.h"
#include "tests/game/stealth_level.h"

namespace stealth {
namespace {

using platform::Audio;

// The voices started of each clip since the fixture began.
class Heard {
 public:
  explicit Heard(std::vector<std::string> clips) : clips_(std::move(clips)) {
    for (const auto& c : clips_) at_.push_back(Audio::started(c));
  }
  std::uint64_t operator[](const std::string& clip) const {
    for (std::size_t i = 0; i < clips_.size(); ++i)
      if (clips_[i] == clip) return Audio::started(clip) - at_[i];
    return 0;
  }

 private:
  std::vector<std::string> clips_;
  std::vector<std::uint64_t> at_;
};

class GameSounds : public StealthLevel {
 protected:
  void TearDown() override {
    Audio::stopAll();
    StealthLevel::TearDown();
  }
};

TEST_F(GameSounds, TheLevelLoopsItsMusicOnTheMusicBusAndTheDeathDucksIt) {
  load("Stealth");
  EXPECT_EQ(kit::SoundCues::MusicClip(), "MusicTown") << "the town's, by default";
  platform::VoiceHandle music = kit::SoundCues::Music();
  ASSERT_TRUE(music);
  stepSeconds(1.5f);
  EXPECT_NEAR(Audio::voiceVolume(music), kit::SoundCues::kMusicVolume, 1e-3f) << "faded in";

  Heard heard({"Death"});
  chara->Die();
  chara->Die();  // a second death changes nothing
  EXPECT_EQ(heard["Death"], 1u);
  stepSeconds(1.0f);
  EXPECT_TRUE(Audio::isPlaying(music));
  EXPECT_NEAR(Audio::voiceVolume(music), 0.3f * kit::SoundCues::kMusicVolume, 1e-3f) << "ducked after the death";

  // The next try's level asks for the same music: it comes back up where it is.
  kit::SoundCues::PlayMusic("MusicTown", 0.5f);
  stepSeconds(0.6f);
  EXPECT_EQ(kit::SoundCues::Music().generation, music.generation) << "not restarted";
  EXPECT_NEAR(Audio::voiceVolume(music), kit::SoundCues::kMusicVolume, 1e-3f);
}

TEST_F(GameSounds, HidingAndRevealingSoundInTheFrameTheRunnerCrossesTheBox) {
  load("Stealth");
  auto* crowd = find<game::CrowdTrigger>("CrowdA");
  ASSERT_NE(crowd, nullptr);
  const float edge = crowd->CurrentBounds().min().z;
  holdAt({0, 0, edge - 0.05f}, 3);
  Heard heard({"Hide", "Reveal"});
  holdAt({0, 0, edge + 0.05f}, 1);
  EXPECT_EQ(heard["Hide"], 1u);
  EXPECT_EQ(heard["Reveal"], 0u);
  holdAt({0, 0, edge + 0.5f}, 30);
  EXPECT_EQ(heard["Hide"], 1u) << "once a hide";
  holdAt({0, 0, edge - 0.05f}, 1);
  EXPECT_EQ(heard["Reveal"], 1u);
}

// Running down the fixture track: the officer notices (his sting with the "!"), leaps (his
// whoosh) and hits (the thud), each once.
TEST_F(GameSounds, AnOfficersStingLeapAndHitEachSoundOnceAsTheyHappen) {
  load("Police");
  auto* officer = find<game::PoliceNPC>("Officer");
  ASSERT_NE(officer, nullptr);
  Heard heard({"Spotted", "Leap", "Hit", "Pickup"});
  startGame();
  using State = game::PoliceNPC::BehaviourState;
  State was = officer->CurrentState();
  int chases = 0, leaps = 0;
  for (int i = 0; i < 60 * 8 && !chara->IsDead; ++i) {
    step();
    const State now = officer->CurrentState();
    if (now != was && now == State::Chase) {
      ++chases;
      EXPECT_EQ(heard["Spotted"], static_cast<std::uint64_t>(chases)) << "in the frame the chase began";
    }
    if (now != was && now == State::Jump) {
      ++leaps;
      EXPECT_EQ(heard["Leap"], static_cast<std::uint64_t>(leaps)) << "in the frame of the leap";
    }
    was = now;
  }
  EXPECT_GE(chases, 1);
  EXPECT_EQ(leaps, 1);
  EXPECT_EQ(heard["Spotted"], static_cast<std::uint64_t>(chases));
  EXPECT_EQ(heard["Hit"], 1u);
  EXPECT_EQ(heard["Pickup"], 1u) << "the treasure on the way";
}

}  // namespace
}  // namespace stealth
