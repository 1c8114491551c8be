// Slip Away tests. Engine fixture and helpers.
#include "tests/support/engine_fixture.h"

#include <atomic>
#include <random>

#include "platform/fx/haptics.h"

namespace testing_support {

// Steps an engine in equal frames, makes scratch folders, and gives each test a new engine fed by
// scripted input.
void FrameStepper::frames(int count) {
  for (int i = 0; i < count; ++i) engine_.frame(frameTime_);
}

void FrameStepper::seconds(float seconds) {
  // Adding 0.999 before truncating rounds a part frame up: at 1/60 s, 0.02 s is 1.2 frames, so 2
  // run.
  int count = static_cast<int>(seconds / frameTime_ + 0.999f);
  frames(count);
}

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("slipaway-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void EngineTest::SetUp() {
  engine_ = std::make_unique<platform::Engine>(assetsRoot());
  input_ = std::make_shared<platform::ScriptedInput>();
  platform::Input::setSource(input_);
  platform::Haptics::clearRecord();
  registerComponents(engine_->registry());
}

void EngineTest::TearDown() {
  // The engine goes first, so the scripted input is still the source while it shuts down.
  engine_.reset();
  platform::Input::setSource(nullptr);
}

}  // namespace testing_support
