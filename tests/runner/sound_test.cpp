// Slip Away tests. The sounds of a real level's run: each setting's music loop, the finish
// show's (the music fading as it begins, the confetti along the slide, the fireworks, the win
// as the level completes) and the fail jingle with the failed level.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/effects/cues/sound_cues.h"
#include "kit/finish/finish_line.h"
#include "platform/audio/audio.h"
#include "platform/core/time.h"
#include "runner/end_sequence.h"
#include "tests/runner/level_run.h"

namespace {

using platform::Audio;
using platform::Vec3;

// Each pass builds a new LevelRun and checks it straight away, with no start() and no frame run by
// the test, so the music has to come from the load itself. Levels 14 and 20 expect the same clip.
TEST(LevelSounds, EachSettingLoopsItsOwnMusicFromTheLevelsLoad) {
  struct Case {
    int level;
    const char* music;
  };
  for (const Case& c : {Case{1, "MusicTown"}, Case{8, "MusicPark"}, Case{14, "MusicHarbour"}, Case{20, "MusicHarbour"}}) {
    SCOPED_TRACE(c.level);
    level_run::LevelRun run(c.level);
    EXPECT_EQ(kit::SoundCues::MusicClip(), c.music);
    EXPECT_TRUE(Audio::isPlaying(kit::SoundCues::Music()));
  }
  // Audio is reached through static calls, not through a LevelRun, so the test stops the voices
  // itself before the next one begins.
  Audio::stopAll();
}

TEST(LevelSounds, TheSameMusicGoesOnThroughARetryOfTheLevel) {
  level_run::LevelRun run(2);
  const platform::VoiceHandle music = kit::SoundCues::Music();
  ASSERT_TRUE(music);
  kit::SoundCues::PlayMusic("MusicTown");  // what the reloaded level asks for
  // The clip's name could not show a restart, since it would be the same either way; the voice's
  // generation can.
  EXPECT_EQ(kit::SoundCues::Music().generation, music.generation) << "not restarted";
  kit::SoundCues::PlayMusic("MusicPark");
  EXPECT_NE(kit::SoundCues::Music().generation, music.generation);
  // The replaced voice may sound on while it fades, so its old handle is checked after these
  // frames, not at once.
  for (int i = 0; i < 60; ++i) run.frame();
  EXPECT_FALSE(Audio::isPlaying(music)) << "the town's faded out under the park's";
  Audio::stopAll();
}

TEST(LevelSounds, TheFinishShowTakesOverFromTheMusicAndEndsInTheWin) {
  level_run::LevelRun run(1);
  run.start();
  for (int i = 0; i < 60 * 3; ++i) run.frame();
  kit::FinishLine* finish = kit::FinishLine::Instance();
  auto* sequence = run.engine().findFirst<runner::CharacterEndSequence>();
  runner::GameManager* gm = runner::GameManager::Instance();
  ASSERT_TRUE(finish && sequence && gm);
  const platform::VoiceHandle music = kit::SoundCues::Music();
  ASSERT_TRUE(music);
  const Vec3 gate = finish->endTrigger->node().position();
  // Four units short of the gate, against the finish's forward, so the runner crosses by running:
  // with forward along +z and the gate at z 100, it is put at z 96.
  run.runner()->SetPosition(Vec3(gate.x, finish->node().position().y + 0.05f, gate.z) - finish->node().forward() * 4.0f);

  // Audio::started gives running totals that earlier sounds may have raised, so the checks below
  // compare differences from these.
  const auto confetti = Audio::started("Confetti"), fireworks = Audio::started("Fireworks"),
             win = Audio::started("Win"), whoosh = Audio::started("Whoosh");
  for (int i = 0; i < 180 && !sequence->IsAbilityStarted(); ++i) run.frame();
  ASSERT_TRUE(sequence->IsAbilityStarted());
  EXPECT_EQ(Audio::started("Whoosh") - whoosh, 1u) << "the slide's";
  // The clip's name is already empty here, though the voice may still be fading; that voice is
  // checked after the show.
  EXPECT_EQ(kit::SoundCues::MusicClip(), "") << "fading as the show begins";
  std::optional<std::uint64_t> winAtCompletion;
  const float crossed = platform::Time::time();
  while (platform::Time::time() < crossed + 4) {
    run.frame();
    // Latched in the first frame that sees the level completed. A win sound one frame late would
    // leave 0 here and fail the check below, even though the final total would be 1.
    if (gm->Outcome() == kit::LevelOutcome::Completed && !winAtCompletion)
      winAtCompletion = Audio::started("Win") - win;
  }
  EXPECT_FALSE(Audio::isPlaying(music)) << "the level's music ended with the show";
  EXPECT_EQ(kit::SoundCues::MusicClip(), "MusicTown") << "back, softly, under the completed screen";
  EXPECT_GE(Audio::started("Confetti") - confetti, 3u) << "pairs along the slide and the last pair";
  EXPECT_EQ(Audio::started("Fireworks") - fireworks, 1u);
  // Empty if the level did not complete within the 4 s, so this must stop the test before the
  // value is read.
  ASSERT_TRUE(winAtCompletion);
  EXPECT_EQ(*winAtCompletion, 1u) << "in the frame the level completed";
  EXPECT_EQ(Audio::started("Win") - win, 1u);
  Audio::stopAll();
}

TEST(LevelSounds, AFailedLevelPlaysTheFailJingleWithItsFailure) {
  level_run::LevelRun run(1);
  const auto taps = Audio::started("Tap");
  run.start();
  EXPECT_EQ(Audio::started("Tap") - taps, 1u) << "the start screen's tap";
  for (int i = 0; i < 60; ++i) run.frame();
  runner::GameManager* gm = runner::GameManager::Instance();
  ASSERT_TRUE(gm);
  // Counted just before the death, so a jingle played by Die() itself would show up in the loop's
  // first pass.
  const auto fail = Audio::started("Fail");
  run.runner()->Die();
  std::optional<std::uint64_t> atFailure;
  for (int i = 0; i < 60 * 3; ++i) {
    run.frame();
    // This must come before the check below: in the frame of the failure the value is set, even if
    // to 0, and the jingle is then allowed. A jingle one frame early finds it still empty and
    // fails.
    if (gm->Outcome() == kit::LevelOutcome::Failed && !atFailure) atFailure = Audio::started("Fail") - fail;
    if (!atFailure) {
      EXPECT_EQ(Audio::started("Fail"), fail) << "not before the failure";
    }
  }
  ASSERT_TRUE(atFailure);
  EXPECT_EQ(*atFailure, 1u);
  // The loop runs on after the failure, so a second jingle in the remaining frames would make this
  // 2.
  EXPECT_EQ(Audio::started("Fail") - fail, 1u);
  Audio::stopAll();
}

}  // namespace
