// Slip Away tests. The session as steps, as the browser runs it: the start's stages in order,
// then frames; a window run with fixed frames plays the headless run; a system pause between
// frames is heard at once (the game saves); the kit's debug keys reach the game only when asked.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/session.h"
#include "kit/core/level_loading.h"
#include "kit/core/save_manager.h"
#include "platform/io/data_folder.h"
#include "tests/support/engine_fixture.h"

namespace {

using Stage = app::Session::Stage;

struct Run {
  int code = -1;
  std::string out, err;
};

app::Options autopilotRun(const std::filesystem::path& data, double seconds) {
  app::Options o;
  o.level = 1;
  o.seed = 4;
  o.autopilot = true;
  o.seconds = seconds;
  o.mute = true;
  o.dataDir = data.string();
  return o;
}

void forget() {
  platform::DataFolder::clearOverride();
  kit::Loader::levelOverride.reset();
}

TEST(SessionSteps, AFixedFrameWindowRunPlaysTheHeadlessRun) {
  std::vector<std::string> lines;
  for (bool windowed : {false, true}) {
    testing_support::TempFolder data;
    app::Options o = autopilotRun(data.path(), 12);
    o.headless = !windowed;
    o.fixedFrames = windowed;
    app::SessionProbe probe;
    probe.offscreenWindow = windowed;
    std::ostringstream out, err;
    ASSERT_EQ(app::runSession(o, out, err, {}, probe), 0) << err.str();
    forget();
    lines.push_back(out.str());
  }
  ASSERT_NE(lines[0].find("attempt level=1 "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], lines[0]);
}

TEST(SessionSteps, TheStartTakesItsStagesInOrderAndAPauseBetweenFramesSaves) {
  testing_support::TempFolder data;
  app::Options o = autopilotRun(data.path(), 30);
  o.fixedFrames = true;
  app::SessionProbe probe;
  probe.offscreenWindow = true;
  std::ostringstream out, err;
  app::Session session(o, out, err, {}, probe);
  std::vector<Stage> seen{session.stage()};
  while (session.stage() != Stage::Running) {
    ASSERT_TRUE(session.step()) << err.str();
    seen.push_back(session.stage());
  }
  const std::vector<Stage> expected{Stage::Prepare, Stage::Window, Stage::Content, Stage::Sound,
                                    Stage::FirstScene, Stage::Running};
  EXPECT_EQ(seen, expected);
  for (int frame = 0; frame < 120; ++frame) ASSERT_TRUE(session.step());  // 2 s in
  const std::filesystem::path save = kit::SaveManager::SavePath();
  std::filesystem::remove(save);
  session.appPaused(true);  // the tab was hidden: no frame runs until it is shown again
  EXPECT_TRUE(std::filesystem::exists(save));
  session.appPaused(false);
  EXPECT_TRUE(session.step());
  EXPECT_EQ(session.finish(), 0);
  EXPECT_NE(out.str().find("attempt level=1 "), std::string::npos);
  forget();
}

// The window's real event queue: a click in the lower middle starts the run, then E (the debug
// key that completes a level) is pressed while it runs.
TEST(SessionSteps, TheDebugKeysActOnlyWithTheirOption) {
  for (bool debugKeys : {false, true}) {
    testing_support::TempFolder data;
    app::Options o = autopilotRun(data.path(), 30);
    o.autopilot = false;  // the window's own input: the player's click and key
    o.fixedFrames = true;
    o.debugKeys = debugKeys;
    app::SessionProbe probe;
    probe.offscreenWindow = true;
    std::ostringstream out, err;
    app::Session session(o, out, err, {}, probe);
    while (session.stage() != Stage::Running) ASSERT_TRUE(session.step()) << err.str();
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    for (int frame = 0; frame < 30; ++frame) ASSERT_TRUE(session.step());
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = 270;
      e.button.y = 700;
      push(e);
    }
    for (int frame = 0; frame < 90; ++frame) ASSERT_TRUE(session.step());
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_e;
    push(key);
    for (int frame = 0; frame < 30; ++frame) session.step();
    EXPECT_EQ(session.finish(), 0);
    forget();
    const std::string said = out.str();
    EXPECT_NE(said.find("attempt level=1 "), std::string::npos) << said;
    EXPECT_EQ(said.find("distance=0.0 "), std::string::npos) << "the click started the run: " << said;
    EXPECT_EQ(said.find("outcome=completed") != std::string::npos, debugKeys)
        << (debugKeys ? "with" : "without") << " --debug-keys: " << said;
  }
}

}  // namespace
