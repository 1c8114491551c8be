// Slip Away tests. Recorded runs: a file that reads back to the same frames bit for bit, the
// recording and playing sources around a real touch path, and files that must be refused whole
// (damaged, cut, foreign, out of bounds).
#include "platform/input/replay.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <string>

namespace {

using platform::Key;
using platform::Replay;
using platform::ReplayFrame;
using platform::Touch;
using platform::TouchPhase;
using platform::Vec2;

// A replay with values that are hard to keep in text: fractions without a short decimal form, a
// tiny negative number, save bytes from 0x00 to 0xff and a negative seed. The refusal test edits
// the text of this sample by line number, searches it for "270.25" and counts on its three frames,
// so a change here has to be carried over there.
Replay sample() {
  Replay r;
  r.level = 7;
  r.seed = -42;
  r.screen = {540, 960};
  r.dpi = 163.5f;
  r.save = std::vector<std::uint8_t>{0x00, 0x01, 0xab, 0xff};
  r.made = "content 00ff00ff00ff00ff program 0123456789abcdef";
  ReplayFrame a;
  a.deltaTime = 1.0f / 60;
  ReplayFrame b;
  b.deltaTime = 0.0370012f;  // a window frame
  b.input.keysDown = {Key::R, Key::Escape};
  b.input.pointerHeld = b.input.pointerWentDown = true;
  b.input.pointerPosition = {270.25f, 480.125f};
  b.input.touches.push_back(Touch{3, {270.25f, 480.125f}, {0.1f, -1e-7f}, 1.0f / 3, TouchPhase::Moved});
  b.input.touches.push_back(Touch{4, {1, 2}, {0, 0}, 0, TouchPhase::Canceled});
  b.appPaused = true;
  ReplayFrame c;  // the pointer stays where it was, lifted
  c.deltaTime = 0.1f;
  c.input.pointerPosition = b.input.pointerPosition;
  c.appResumed = true;
  r.frames = {a, b, c};
  return r;
}

// Compares bit patterns, because == takes 0 and -0 for equal although their bits are 0x00000000
// and 0x80000000. A replay has to give back the exact bits.
bool same(float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); }

TEST(Replays, AFileReadsBackToTheSameFramesBitForBit) {
  const Replay r = sample();
  const std::string text = platform::writeReplay(r);
  auto read = platform::readReplay(text, "run.replay");
  // readReplay gives either the replay or a text naming the problem. The assertion leaves the test
  // on failure, so the std::get below it cannot throw, and the streamed message is evaluated only
  // when there is an error text to show.
  ASSERT_TRUE(std::holds_alternative<Replay>(read)) << std::get<std::string>(read);
  const Replay& back = std::get<Replay>(read);
  EXPECT_EQ(back.level, 7);
  EXPECT_EQ(back.seed, -42);
  EXPECT_TRUE(same(back.dpi, r.dpi));
  EXPECT_EQ(back.save, r.save);
  EXPECT_EQ(back.made, r.made);
  // Has to stop the test on a mismatch, since the loop indexes both frame lists with the same i.
  ASSERT_EQ(back.frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ReplayFrame &x = r.frames[i], &y = back.frames[i];
    EXPECT_TRUE(same(x.deltaTime, y.deltaTime)) << i;
    EXPECT_EQ(x.input.keysDown, y.input.keysDown) << i;
    EXPECT_EQ(x.input.pointerHeld, y.input.pointerHeld) << i;
    EXPECT_EQ(x.input.pointerWentDown, y.input.pointerWentDown) << i;
    EXPECT_TRUE(same(x.input.pointerPosition.x, y.input.pointerPosition.x)) << i;
    EXPECT_TRUE(same(x.input.pointerPosition.y, y.input.pointerPosition.y)) << i;
    EXPECT_EQ(x.appPaused, y.appPaused) << i;
    EXPECT_EQ(x.appResumed, y.appResumed) << i;
    ASSERT_EQ(x.input.touches.size(), y.input.touches.size()) << i;
    for (std::size_t t = 0; t < x.input.touches.size(); ++t) {
      const Touch &p = x.input.touches[t], &q = y.input.touches[t];
      EXPECT_EQ(p.id, q.id);
      EXPECT_EQ(p.phase, q.phase);
      EXPECT_TRUE(same(p.position.x, q.position.x) && same(p.position.y, q.position.y));
      EXPECT_TRUE(same(p.deltaPosition.x, q.deltaPosition.x) && same(p.deltaPosition.y, q.deltaPosition.y));
      EXPECT_TRUE(same(p.deltaTime, q.deltaTime));
    }
  }
  // Without a level choice or a save file.
  Replay plain;
  auto again = platform::readReplay(platform::writeReplay(plain), "plain");
  ASSERT_TRUE(std::holds_alternative<Replay>(again));
  // Level and save are optional: "none chosen" must read back as absent, not as 0 or as an empty
  // file.
  EXPECT_FALSE(std::get<Replay>(again).level);
  EXPECT_FALSE(std::get<Replay>(again).save);
  EXPECT_TRUE(std::get<Replay>(again).made.empty());
  // A file of the first version, before replays noted what made them, reads the same.
  std::string before = "slipaway-replay 1\nlevel 3\nseed 5\nscreen 540 960 160\nsave none\nframes 1\nf 0.5 k R\n";
  // The end line must carry the sum of every byte before it, newlines included, or the reader
  // refuses the file before its content counts. Each byte is xored in first and then multiplied,
  // and it is taken as unsigned char so that values above 127 are not sign-extended.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char ch : before) h ^= ch, h *= 1099511628211ull;
  char end[32];
  // The sum is padded to 16 hex digits, so the line takes 4 + 16 + 1 characters and the
  // terminator, 22 of the 32 bytes.
  std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(h));
  auto old = platform::readReplay(before + end, "old.replay");
  ASSERT_TRUE(std::holds_alternative<Replay>(old)) << std::get<std::string>(old);
  EXPECT_EQ(std::get<Replay>(old).level, 3);
  EXPECT_TRUE(std::get<Replay>(old).made.empty());
  ASSERT_EQ(std::get<Replay>(old).frames.size(), 1u);
  EXPECT_EQ(std::get<Replay>(old).frames[0].input.keysDown, std::vector<Key>{Key::R});
}

// A lifted pointer is written only where it moved; a move between 0 and -0 is one too, though
// the two compare equal as numbers.
TEST(Replays, APointerMovedBetweenZeroAndNegativeZeroReadsBackBitForBit) {
  const std::vector<std::vector<Vec2>> runs = {
      {{-0.0f, 0}},                    // from where a replay starts (0, 0)
      {{0, -0.0f}},
      {{-0.0f, -0.0f}, {0, 0}},        // and back
      {{5, -0.0f}, {5, 0}, {5, -0.0f}},
  };
  // Each inner list is one replay with one pointer position per frame. A position that is not
  // written is carried over from the frame before, so a writer comparing with == would skip the
  // step from (5, -0) to (5, 0), and y would come back with the wrong sign.
  for (const auto& positions : runs) {
    Replay r;
    for (Vec2 p : positions) {
      ReplayFrame f;
      f.deltaTime = 0.1f;
      // pointerHeld stays false, which makes this the lifted case, where a position is written
      // only on a change.
      f.input.pointerPosition = p;
      r.frames.push_back(f);
    }
    auto read = platform::readReplay(platform::writeReplay(r), "zero.replay");
    ASSERT_TRUE(std::holds_alternative<Replay>(read)) << std::get<std::string>(read);
    const Replay& back = std::get<Replay>(read);
    ASSERT_EQ(back.frames.size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const Vec2 q = back.frames[i].input.pointerPosition;
      EXPECT_TRUE(same(q.x, positions[i].x) && same(q.y, positions[i].y))
          << "run of " << positions.size() << ", frame " << i << ": (" << q.x << ", " << q.y << ")";
    }
  }
}

TEST(Replays, TheSourcesRecordWhatWasPolledAndPlayItBackFrameByFrame) {
  auto finger = std::make_shared<platform::ScriptedInput>();
  Replay recorded;
  // The recorder keeps referring to this replay and fills it while polling, so the replay is
  // declared first and outlives it.
  platform::RecordingInput recorder(finger, recorded);
  std::vector<platform::InputFrame> seen;
  auto frame = [&](float time, auto&& act) {
    act();
    // The frame has to exist before the poll, because the recorder adds the polled input to a
    // frame already in the list; the caller supplies only the time step.
    recorded.frames.push_back({1.0f / 60, {}, false, false});
    platform::InputFrame f;
    recorder.poll(f, time);
    seen.push_back(f);
  };
  frame(0.0f, [&] { finger->touchDown(1, {100, 100}); });
  frame(0.1f, [&] { finger->touchMove(1, {130, 100}); });
  frame(0.2f, [&] { finger->pressKey(Key::T); });
  frame(0.3f, [&] { finger->touchUp(1, {130, 100}); });
  auto read = platform::readReplay(platform::writeReplay(recorded), "r");
  ASSERT_TRUE(std::holds_alternative<Replay>(read));
  platform::ReplayInput player(std::get<Replay>(read));
  for (const platform::InputFrame& expected : seen) {
    platform::InputFrame f;
    // The time passed is 0 at every poll, yet phases and position changes must match: they come
    // from the recorded frames and are not worked out again from a clock.
    player.poll(f, 0);
    ASSERT_EQ(f.touches.size(), expected.touches.size());
    for (std::size_t i = 0; i < f.touches.size(); ++i) {
      EXPECT_EQ(f.touches[i].phase, expected.touches[i].phase);
      EXPECT_EQ(f.touches[i].deltaPosition, expected.touches[i].deltaPosition);
    }
    EXPECT_EQ(f.keysDown, expected.keysDown);
  }
  EXPECT_EQ(seen[1].touches.at(0).deltaPosition, Vec2(30, 0));
  EXPECT_EQ(player.framesPlayed(), 4u);
  platform::InputFrame after;
  // A fifth poll on four frames: the player must hand out an empty frame instead of repeating the
  // last one or reading past the end.
  player.poll(after, 0);
  EXPECT_TRUE(after.touches.empty() && after.keysDown.empty()) << "nothing once the frames run out";
}

TEST(Replays, DamagedCutOrForeignFilesAreRefusedNamingTheProblem) {
  const std::string good = platform::writeReplay(sample());
  auto withLine = [&](int index, const std::string& replacement) {
    std::string t = good;
    std::size_t at = 0;
    for (int i = 0; i < index; ++i) at = t.find('\n', at) + 1;
    const std::size_t end = t.find('\n', at);
    t.replace(at, end - at, replacement);
    return t;
  };
  // Rewrites the text's end line so that only the content is at fault.
  auto resum = [](std::string t) {
    // Searches from the back, so that an earlier "end " inside the content is not taken for the
    // end line.
    const std::size_t end = t.rfind("end ");
    t.erase(end);
    // The sum of what stays, as the writer computes it.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : t) h ^= c, h *= 1099511628211ull;
    char line[32];
    std::snprintf(line, sizeof line, "end %016llx\n", static_cast<unsigned long long>(h));
    return t + line;
  };
  struct Case {
    std::string text;
    std::string says;
  };
  std::string flipped = good;
  // Turns 270.25 into 970.25, which still reads as a number, so it is the sum, left unchanged
  // here, that gives the damage away.
  flipped[flipped.find("270.25")] = '9';
  // Each text is paired with a part of the message expected for it. Edits inside the content go
  // through resum, so that the reader gets past the sum to the rule under test; the cases about
  // the sum, the end line and the header leave it out. Limits are tried just past their edge, such
  // as 216001 frames where 216000 are allowed.
  const std::vector<Case> cases = {
      {"", "too short"},
      {"P\x03\x04 binary junk\n", "not a Slip Away replay"},
      {"slipaway-replay 3\n" + good.substr(good.find('\n') + 1), "not a Slip Away replay"},
      {resum(withLine(5, "made " + std::string(201, 'x'))), "what made it"},
      {resum(withLine(5, "made content \x01")), "what made it"},
      {resum(withLine(5, "frames 3")), "expected: made"},
      {good.substr(0, good.size() - 1), "cut short"},
      {good.substr(0, good.rfind("end ")), "no end line"},
      {flipped, "check sum"},
      {good + "f 0.1\n", "after the end line"},
      {resum(withLine(1, "level 0")), "level"},
      {resum(withLine(4, "save abc")), "even number"},
      {resum(withLine(4, "save zz")), "hex digit"},
      {resum(withLine(6, "frames 99999999999")), "frames N"},
      {resum(withLine(6, "frames 5")), "declares 5 frames and holds 3"},
      {resum(withLine(6, "frames 2")), "more frames than the 2 declared"},
      {resum(withLine(7, "f nan")), "time step"},
      {resum(withLine(7, "f -1")), "time step"},
      {resum(withLine(7, "f 0.1 k R,Q")), "unknown key 'Q'"},
      {resum(withLine(7, "f 0.1 t 1 2 3 4 5 6 Wiggled")), "unknown touch phase"},
      {resum(withLine(7, "f 0.1 t 1 2 3")), "a touch is"},
      {resum(withLine(7, "f 0.1 p 2 0 0 1 1")), "the pointer is"},
      {resum(withLine(7, "f 0.1 x")), "unknown entry 'x'"},
      {resum(withLine(7, "f 0.1" + [] {
         std::string many;
         // Eleven complete, valid touches, one more than allowed, so only their number can be the
         // reason for the refusal.
         for (int i = 0; i < 11; ++i) many += " t 1 0 0 0 0 0 Moved";
         return many;
       }())),
       "more than 10 touches"},
      {resum(withLine(6, "frames " + std::to_string(Replay::kMaxFrames + 1))), "frames N (at most 216000)"},
      {resum(withLine(7, "f 0.1 k " + [] {
         std::string keys = "R";
         // One R and then kMaxKeys times T make 33 keys, one over the limit of 32.
         for (std::size_t i = 0; i < Replay::kMaxKeys; ++i) keys += ",T";
         return keys;
       }())),
       "more than 32 keys"},
  };
  for (const Case& c : cases) {
    auto read = platform::readReplay(c.text, "bad.replay");
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.says;
    const std::string& message = std::get<std::string>(read);
    EXPECT_NE(message.find("bad.replay"), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << "expected \"" << c.says << "\" in: " << message;
  }
  // The counterpart to the refusals: an untouched text with its sum rewritten must be accepted.
  // Otherwise the resummed cases could be failing on a wrong sum rather than on their content.
  EXPECT_TRUE(std::holds_alternative<Replay>(platform::readReplay(resum(good), "good"))) << "resum is faithful";
}

// The most a replay may hold (an hour of frames, each as short as a frame can be written, the
// densest in frames a file can be) read in a child process whose address space may grow by
// little more than the file: it is read whole, so the frames take a few times the file's size;
// with less room than that the reader refuses it by name instead of ending the process.
TEST(Replays, TheLongestReplayIsHeldInAFewTimesItsSizeAndNoRoomIsARefusal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // GCC announces the sanitizer by a macro, Clang through __has_feature, which can be used only
  // where it is defined; hence the nested condition.
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
#endif
  Replay longest;
  for (std::size_t i = 0; i < Replay::kMaxFrames; ++i) longest.frames.push_back({0, {}, false, false});
  const std::string text = platform::writeReplay(longest);
  // Releases the frames before the fork, so that the child does not start out with a second copy
  // of them in its address space.
  longest = Replay{};
  struct Case {
    std::size_t room;  // [Units: bytes] the address space the child may add
    int exit;          // 0: read whole; 1: refused for want of memory
  } cases[] = {{8 * text.size() + (2u << 20), 0}, {text.size() / 4, 1}};
  for (const Case& c : cases) {
    // The limit is set in a child because it holds for a whole process, and a lowered hard limit
    // cannot be raised again without privilege. The child reports by exit code: 0 and 1 are the
    // two expected outcomes, 20 to 23 tell which step went wrong.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      long pages = 0;
      if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The first number in statm is the total size of the address space in pages, the same
        // quantity RLIMIT_AS limits. Multiplied by the page size it gives the base to which the
        // room is added: 2500 pages of 4096 bytes are 10240000 bytes.
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
      }
      if (pages <= 0) _exit(20);
      const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
      const rlimit limit{now + c.room, now + c.room};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(21);
      auto read = platform::readReplay(text, "long.replay");
      if (auto* r = std::get_if<Replay>(&read)) _exit(r->frames.size() == Replay::kMaxFrames ? 0 : 22);
      // Comparing with 0 asks for the message to begin with the file's name. _exit skips the exit
      // handlers and the flushing of buffers inherited from the parent, which would otherwise
      // print the parent's pending output twice.
      _exit(std::get<std::string>(read).find("long.replay: there is not enough memory") == 0 ? 1 : 23);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An allocation failure that escaped the reader would end the child by a signal, which is what
    // this tells apart from a refusal. The exit status below is meaningful only after a normal
    // exit.
    ASSERT_TRUE(WIFEXITED(status)) << "room " << c.room << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << "room " << c.room << " for a file of " << text.size() << " bytes";
  }
}

}  // namespace
