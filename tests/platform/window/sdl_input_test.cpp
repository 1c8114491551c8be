// Slip Away tests. Synthetic SDL events through the window's pump become the engine's input.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/window/window.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Input;
using platform::Key;
using platform::TouchPhase;
using platform::Vec2;

// Small round numbers keep the expected positions easy to work out: a quarter of the width is 45
// pixels, a quarter of the height 80.
constexpr int kW = 180, kH = 320;

// One offscreen window serves the whole suite while the engine is set up anew for each test. A
// test must therefore not leave a finger down or the window paused for the next one.
class SdlInputTest : public testing_support::EngineTest {
 protected:
  static void SetUpTestSuite() {
    window_ = new platform::Window();
    platform::WindowOptions o;
    o.width = kW;
    o.height = kH;
    o.offscreen = true;
    auto error = window_->open(o);
    ASSERT_FALSE(error) << *error;
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    EngineTest::SetUp();
    // The window is opened once for the suite, so each test checks that this worked before using
    // it.
    ASSERT_TRUE(window_->isOpen());
    window_->pumpEvents();  // drop whatever the window itself queued
    // The input source is set for each test, after the base class has set up the engine.
    Input::setSource(window_->input());
  }
  // Pumps the window and runs one engine frame.
  platform::WindowEvents frame() {
    // The pump comes first, so events pushed before this call are seen by the engine in this very
    // frame.
    auto events = window_->pumpEvents();
    step();
    return events;
  }
  // SDL gives finger positions as fractions of the window from its top-left corner. SDL_PushEvent
  // copies the event, so a local one is enough.
  static void finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
  }
  // Unlike fingers, the mouse is given in whole pixels, also from the top-left corner.
  static void mouseButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  static void mouseMove(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
  }
  // Static because the suite-wide set-up and tear-down are static and have no test object to keep
  // it in.
  static platform::Window* window_;
};
platform::Window* SdlInputTest::window_ = nullptr;

TEST_F(SdlInputTest, FingerEventsBecomeTouchesWithPositionChangeAndDeltaTime) {
  finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f);
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::touch(0).phase, TouchPhase::Began);
  // The engine hands out its own small ids, so SDL's finger 77 becomes touch 0.
  EXPECT_EQ(Input::touch(0).id, 0);
  EXPECT_EQ(Input::touch(0).position, Vec2(45, 160));  // pixels from the bottom-left corner
  EXPECT_TRUE(Input::pointerWentDown());

  frame();  // no change: stationary
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::touch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::touch(0).deltaPosition, Vec2(0));

  // The new place is 0.5 * 180 = 90 across and 320 - 0.25 * 320 = 240 up. From (45, 160) that is a
  // change of (45, 80).
  finger(SDL_FINGERMOTION, 77, 0.5f, 0.25f);
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  const platform::Touch& t = Input::touch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_EQ(t.position, Vec2(90, 240));
  EXPECT_EQ(t.deltaPosition, Vec2(45, 80));  // up the screen is positive
  // Since the previous frame reported it (the stationary one), so a rest shrinks no drag.
  EXPECT_NEAR(t.deltaTime, testing_support::kFrame, 1e-4);
  EXPECT_TRUE(Input::pointerHeld());

  finger(SDL_FINGERUP, 77, 0.5f, 0.25f);
  // A lifted finger is still listed for one frame, as Ended, so the game can see the release. The
  // next frame drops it.
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::touch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::touch(0).deltaPosition, Vec2(0));  // lifted where it was: no change
  EXPECT_TRUE(Input::pointerWentUp());
  frame();
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(SdlInputTest, FingersTakeTheLowestFreeId) {
  finger(SDL_FINGERDOWN, 1001, 0.1f, 0.1f);
  finger(SDL_FINGERDOWN, 1002, 0.9f, 0.9f);
  frame();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::touch(0).id, 0);
  EXPECT_EQ(Input::touch(1).id, 1);
  finger(SDL_FINGERUP, 1001, 0.1f, 0.1f);
  // This frame reports the first finger as Ended and frees its id 0. The new finger arrives a
  // frame later and can take it.
  frame();
  finger(SDL_FINGERDOWN, 1003, 0.5f, 0.5f);
  frame();
  ASSERT_EQ(Input::touchCount(), 2);
  // The list keeps the order in which fingers landed, not the order of ids: the older finger with
  // id 1 comes first.
  EXPECT_EQ(Input::touch(0).id, 1);
  EXPECT_EQ(Input::touch(1).id, 0);
  EXPECT_EQ(Input::touch(1).phase, TouchPhase::Began);
  // Both fingers are lifted so that the shared window holds none when the next test starts.
  finger(SDL_FINGERUP, 1002, 0.9f, 0.9f);
  finger(SDL_FINGERUP, 1003, 0.5f, 0.5f);
  frame();
}

TEST_F(SdlInputTest, HeldLeftMouseButtonDragsLikeATouch) {
  mouseMove(10, 10);  // hovering: no touch, the pointer follows
  frame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_EQ(Input::pointerPosition(), Vec2(10, kH - 10));

  // The y axis is turned over: 200 from the top is 320 - 200 = 120 from the bottom.
  mouseButton(SDL_MOUSEBUTTONDOWN, 100, 200);
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::touch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::touch(0).position, Vec2(100, kH - 200));

  // From (100, 200) the two moves add (30, 10) and (10, 10), with y counted upwards, so the frame
  // reports (40, 20).
  mouseMove(130, 190);
  mouseMove(140, 180);
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::touch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::touch(0).deltaPosition, Vec2(40, 20));  // both moves of the frame together
  EXPECT_NEAR(Input::touch(0).deltaTime, testing_support::kFrame, 1e-4);

  mouseButton(SDL_MOUSEBUTTONUP, 140, 180);
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::touch(0).phase, TouchPhase::Ended);
  EXPECT_FALSE(Input::pointerHeld());
}

// A tap or click shorter than a frame, and two taps of one finger in one frame: each press is
// seen in a frame of its own and each release in the next, and the finger's id is freed after.
TEST_F(SdlInputTest, PressesAndReleasesOfOneFrameAreSpreadOverFrames) {
  struct Case {
    const char* what;
    std::function<void()> events;
    std::vector<TouchPhase> phases;  // the touch's phase in each frame
  };
  const Case cases[] = {
      {"finger tap",
       [] {
         finger(SDL_FINGERDOWN, 9, 0.5f, 0.5f);
         finger(SDL_FINGERMOTION, 9, 0.6f, 0.5f);
         finger(SDL_FINGERUP, 9, 0.6f, 0.5f);
       },
       {TouchPhase::Began, TouchPhase::Ended}},
      {"mouse click",
       [] {
         mouseButton(SDL_MOUSEBUTTONDOWN, 50, 50);
         mouseButton(SDL_MOUSEBUTTONUP, 50, 50);
       },
       {TouchPhase::Began, TouchPhase::Ended}},
      {"double tap",
       [] {
         finger(SDL_FINGERDOWN, 4, 0.2f, 0.2f);
         finger(SDL_FINGERUP, 4, 0.2f, 0.2f);
         finger(SDL_FINGERDOWN, 4, 0.3f, 0.3f);
         finger(SDL_FINGERUP, 4, 0.3f, 0.3f);
       },
       {TouchPhase::Began, TouchPhase::Ended, TouchPhase::Began, TouchPhase::Ended}},
  };
  for (const Case& c : cases) {
    c.events();
    for (std::size_t i = 0; i < c.phases.size(); ++i) {
      frame();
      ASSERT_EQ(Input::touchCount(), 1) << c.what << ", frame " << i;
      EXPECT_EQ(Input::touch(0).phase, c.phases[i]) << c.what << ", frame " << i;
      EXPECT_EQ(Input::touch(0).id, 0) << c.what;
      EXPECT_EQ(Input::pointerWentDown(), c.phases[i] == TouchPhase::Began) << c.what << ", frame " << i;
    }
    frame();
    EXPECT_EQ(Input::touchCount(), 0) << c.what;
  }
  // The finger's id was freed: a new finger takes id 0 again.
  finger(SDL_FINGERDOWN, 12, 0.5f, 0.5f);
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::touch(0).id, 0);
  finger(SDL_FINGERUP, 12, 0.5f, 0.5f);
  frame();
}

TEST_F(SdlInputTest, KeysCountOnlyInTheFrameTheyWentDown) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_r;
  SDL_PushEvent(&e);
  // The same event is changed and pushed again; the first push already holds its own copy with the
  // R key.
  e.key.keysym.sym = SDLK_g;
  e.key.repeat = 1;  // held keys repeat: not a new press
  SDL_PushEvent(&e);
  frame();
  EXPECT_TRUE(Input::keyDown(Key::R));
  EXPECT_FALSE(Input::keyDown(Key::G));
  frame();
  EXPECT_FALSE(Input::keyDown(Key::R));
}

TEST_F(SdlInputTest, FocusAndQuitEventsAreReported) {
  struct Case {
    Uint32 type;
    Uint8 windowEvent;
    bool quit, paused, resumed;
  };
  // The rows depend on their order, since the window remembers whether it is paused. The second
  // loss of focus reports nothing, and the gain after it reports a single resume.
  const Case cases[] = {
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, false, true, false},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, false, false, false},  // already paused
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, false, false, true},
      {SDL_APP_WILLENTERBACKGROUND, 0, false, true, false},
      {SDL_APP_DIDENTERFOREGROUND, 0, false, false, true},
      {SDL_QUIT, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = c.type;
    e.window.event = c.windowEvent;
    e.window.windowID = 1;
    SDL_PushEvent(&e);
    // The window is pumped without an engine step, because only what the pump returns is checked.
    const auto got = window_->pumpEvents();
    EXPECT_EQ(got.quit, c.quit) << c.type << "/" << int(c.windowEvent);
    EXPECT_EQ(got.paused, c.paused) << c.type << "/" << int(c.windowEvent);
    EXPECT_EQ(got.resumed, c.resumed) << c.type << "/" << int(c.windowEvent);
  }
}

// A system pause handler hears of the window being hidden and shown the moment it happens,
// not at the next pump; the pump then reports no pause of its own for it or for a focus change.
TEST_F(SdlInputTest, ASystemPauseHandlerHearsHidingAtOnce) {
  std::vector<bool> heard;
  window_->setSystemPauseHandler([&](bool paused) { heard.push_back(paused); });
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = 1;
  for (Uint8 what : {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_FOCUS_LOST}) {
    e.window.event = what;
    SDL_PushEvent(&e);
  }
  EXPECT_EQ(heard, std::vector<bool>{true});  // before any pump
  const auto got = window_->pumpEvents();
  EXPECT_FALSE(got.paused);
  e.window.event = SDL_WINDOWEVENT_SHOWN;
  SDL_PushEvent(&e);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  window_->setSystemPauseHandler({});
  window_->pumpEvents();
  e.window.event = SDL_WINDOWEVENT_HIDDEN;
  SDL_PushEvent(&e);
  EXPECT_EQ(heard.size(), 2u);  // the handler is gone
  window_->pumpEvents();
}

TEST_F(SdlInputTest, PausingCancelsAHeldTouch) {
  finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
  frame();
  SDL_Event e{};
  // The finger never lifts here. Pausing alone must end the touch, as Canceled and not Ended, so
  // it is not taken for a release.
  e.type = SDL_APP_WILLENTERBACKGROUND;
  SDL_PushEvent(&e);
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::touch(0).phase, TouchPhase::Canceled);
  // Coming back must not revive the touch. It also leaves the shared window resumed for the tests
  // after this one.
  e.type = SDL_APP_DIDENTERFOREGROUND;
  SDL_PushEvent(&e);
  frame();
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST(WindowTest, OpenReportsItsSizeAndRefusesABadOne) {
  platform::Window w;
  platform::WindowOptions o;
  o.offscreen = true;
  o.width = 0;
  auto error = w.open(o);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("must be positive"), std::string::npos);
  // The same window object is used again: a refused open must leave it able to open with a good
  // size.
  o.width = 90;
  o.height = 160;
  ASSERT_FALSE(w.open(o));
  EXPECT_EQ(w.width(), 90);
  EXPECT_EQ(w.height(), 160);
  EXPECT_NE(w.glVersion().find("OpenGL ES"), std::string::npos) << w.glVersion();
  // No engine is set up in this test, so the screen size must come from opening the window.
  EXPECT_EQ(Input::screenSize(), Vec2(90, 160));
  w.close();
  EXPECT_FALSE(w.isOpen());
}

}  // namespace

namespace {

void key(Uint32 type, SDL_Keycode sym) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  SDL_PushEvent(&e);
}

// Held, a steering key is a finger that goes down, moves its way every frame and lifts when the
// key is let go; both held cancel out (the finger stays where it is).
TEST_F(SdlInputTest, SteeringKeysMoveAFingerOfTheirOwn) {
  struct Case {
    const char* what;
    SDL_Keycode first, second;  // second 0: only one key
    int direction;              // the sign of the finger's moves
  };
  const Case cases[] = {
      {"right arrow", SDLK_RIGHT, 0, 1},
      {"left arrow", SDLK_LEFT, 0, -1},
      {"D", SDLK_d, 0, 1},
      {"A", SDLK_a, 0, -1},
      {"left and right", SDLK_LEFT, SDLK_RIGHT, 0},
  };
  for (const Case& c : cases) {
    key(SDL_KEYDOWN, c.first);
    if (c.second) key(SDL_KEYDOWN, c.second);
    frame();
    ASSERT_EQ(Input::touchCount(), 1) << c.what;
    EXPECT_EQ(Input::touch(0).phase, TouchPhase::Began) << c.what;
    const float startX = Input::touch(0).position.x;
    for (int i = 0; i < 3; ++i) {
      frame();
      ASSERT_EQ(Input::touchCount(), 1) << c.what;
      const float dx = Input::touch(0).deltaPosition.x;
      if (c.direction == 0) {
        EXPECT_EQ(dx, 0.0f) << c.what;
      } else {
        EXPECT_GT(dx * static_cast<float>(c.direction), 0.0f) << c.what << ", frame " << i;
      }
    }
    const float travelled = Input::touch(0).position.x - startX;
    key(SDL_KEYUP, c.first);
    if (c.second) key(SDL_KEYUP, c.second);
    frame();
    ASSERT_EQ(Input::touchCount(), 1) << c.what;
    EXPECT_EQ(Input::touch(0).phase, TouchPhase::Ended) << c.what;
    frame();
    EXPECT_EQ(Input::touchCount(), 0) << c.what;
    if (c.direction != 0) {
      EXPECT_LT(std::abs(travelled), kW * 0.5f) << c.what << ": a steady pace, not a jump";
    }
  }
}

// Losing the focus lets go of the keys as of the fingers: no steering is left running.
TEST_F(SdlInputTest, LosingTheFocusLetsGoOfTheSteeringKeys) {
  key(SDL_KEYDOWN, SDLK_RIGHT);
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::touch(0).phase, TouchPhase::Canceled);
  frame();
  EXPECT_EQ(Input::touchCount(), 0);
  frame();
  EXPECT_EQ(Input::touchCount(), 0) << "the key's release came while away";
  key(SDL_KEYUP, SDLK_RIGHT);
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&e);
  frame();
}

}  // namespace
