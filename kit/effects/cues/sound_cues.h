// Slip Away. The game's sound cues and music: the game calls a cue where its event happens (a
// hide, a spotted officer, a landed coin), the level manager starts its setting's music loop and
// the end of the level fades it. Cues go on the effects bus, music on the music bus.
#pragma once

#include <string>
#include <string_view>

#include "platform/audio/audio.h"

namespace kit {

class SoundCues {
 public:
  // Plays a built-in or asset clip once on the effects bus at `pitch`; `pitchSpread` varies the
  // pitch by up to that share either way, from a generator of the cues' own (never the game's).
  static platform::VoiceHandle Play(std::string_view clip, float volume = 1, float pitchSpread = 0,
                                    float pitch = 1);

  static void ButtonTap();  // any button or toggle pressed
  static void CoinTick();   // a coin of the end score's cloud reaching the counter

  // Loops `clip` on the music bus, fading in to `level` (a share of the music's volume); the
  // same clip already playing (and not fading out) goes on where it is, only its volume moves;
  // any other music fades out under it.
  static void PlayMusic(std::string_view clip, float fadeIn = 0.5f, float level = 1);
  static void DuckMusic(float level, float seconds);  // keeps playing at that share
  static void FadeOutMusic(float seconds);             // and stops it
  // The last music played, again from its start (after a fade-out), to `level`.
  static void ResumeMusic(float fadeIn, float level);
  static platform::VoiceHandle Music();     // the music playing now, if any
  static const std::string& MusicClip();    // its clip ("" when none)

  // Starts making every built-in clip on worker threads (each music loop on one of its own, the
  // cues on another), so the first level's start does not wait for its music.
  static void PrepareClips();

  // Routes every button's press to ButtonTap (called once with the effects' registration).
  static void InstallButtonHook();

  static constexpr float kMusicVolume = 0.5f;  // under the cues
};

}  // namespace kit
