// Slip Away tests. The window's start: it appears at its first present (never as an empty
// rectangle), and the pump that keeps a splash alive drops input but still reports a quit.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/window/window.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Input;

// The window is opened as a visible one; ctest's SDL_VIDEODRIVER=offscreen stands in for the
// display, and SDL keeps the shown flag as a display would.
TEST(WindowPresentTest, AppearsAtItsFirstPresentUnlessToldOtherwise) {
  for (const bool showOnFirstPresent : {true, false}) {
    SCOPED_TRACE(showOnFirstPresent ? "shown on the first present" : "shown at once");
    platform::Window w;
    platform::WindowOptions o;
    o.width = 90;
    o.height = 160;
    o.showOnFirstPresent = showOnFirstPresent;
    o.background = platform::Rgba(0.4f, 0.7f, 1.0f);
    if (auto error = w.open(o)) GTEST_SKIP() << "no window here: " << *error;
    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
    ASSERT_TRUE(sdl);
    const auto shown = [&] { return (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0; };
    EXPECT_EQ(shown(), !showOnFirstPresent);
    EXPECT_EQ(w.presentCount(), 0);
    w.present();
    EXPECT_TRUE(shown());
    w.present();
    EXPECT_EQ(w.presentCount(), 2);
    w.close();
    EXPECT_EQ(w.presentCount(), 0);
  }
}

class SplashPumpTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    platform::WindowOptions o;
    o.width = 180;
    o.height = 320;
    o.offscreen = true;
    auto error = window_.open(o);
    ASSERT_FALSE(error) << *error;
    window_.pumpEvents();  // whatever the window itself queued
    Input::setSource(window_.input());
  }
  void TearDown() override {
    window_.close();
    EngineTest::TearDown();
  }
  static void push(Uint32 type, SDL_FingerID finger = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_FINGERDOWN || type == SDL_FINGERUP) {
      e.tfinger.touchId = 1;
      e.tfinger.fingerId = finger;
      e.tfinger.x = e.tfinger.y = 0.5f;
    } else if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP) {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = 90;
      e.button.y = 160;
    } else if (type == SDL_KEYDOWN) {
      e.key.keysym.sym = SDLK_SPACE;
    }
    SDL_PushEvent(&e);
  }
  // One frame of the game: the pump hands input on, then the engine polls it.
  void frame() {
    window_.pumpEvents();
    step();
  }
  platform::Window window_;
};

TEST_F(SplashPumpTest, DropsTouchesClicksAndKeysButReportsAQuit) {
  push(SDL_FINGERDOWN, 7);
  push(SDL_MOUSEBUTTONDOWN);
  push(SDL_KEYDOWN);
  EXPECT_FALSE(window_.pumpEvents(false).quit);
  push(SDL_QUIT);
  EXPECT_TRUE(window_.pumpEvents(false).quit);

  frame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::pointerWentDown());
  EXPECT_FALSE(Input::keyDown(platform::Key::Space));

  // The finger and the button pressed on the splash lift in the game: nothing to end there.
  push(SDL_FINGERUP, 7);
  push(SDL_MOUSEBUTTONUP);
  frame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::pointerWentUp());

  // A new press is the game's first touch, with the first id.
  push(SDL_FINGERDOWN, 8);
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::touch(0).id, 0);
  EXPECT_EQ(Input::touch(0).phase, platform::TouchPhase::Began);
}

}  // namespace
