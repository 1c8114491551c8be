// Slip Away tests. A fixture that owns a fresh engine for each test, and a fixed-step frame
// stepper. Suites override registerComponents() to add the component types they load from files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/input/input.h"
#include "platform/scene/engine.h"
#include "tests/support/log_capture.h"

namespace testing_support {

constexpr float kFrame = 1.0f / 60.0f;

// Steps an engine with a fixed frame time.
class FrameStepper {
 public:
  explicit FrameStepper(platform::Engine& engine, float frameTime = kFrame)
      : engine_(engine), frameTime_(frameTime) {}
  void frames(int count);
  // Steps whole frames until at least `seconds` of real frame time have passed.
  void seconds(float seconds);
  float frameTime() const { return frameTime_; }

 private:
  platform::Engine& engine_;
  float frameTime_;
};

// A scratch folder removed when the test ends.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adds the component types this suite's files use.
  virtual void registerComponents(platform::ComponentRegistry& /*registry*/) {}
  // Where scene and prefab files are looked up; the project's assets by default.
  virtual std::filesystem::path assetsRoot() const { return {}; }

  platform::Engine& engine() { return *engine_; }
  platform::ScriptedInput& input() { return *input_; }
  void step(int frames = 1) { FrameStepper(*engine_).frames(frames); }
  void stepSeconds(float seconds) { FrameStepper(*engine_).seconds(seconds); }

  LogCapture log;

 private:
  std::unique_ptr<platform::Engine> engine_;
  std::shared_ptr<platform::ScriptedInput> input_;
};

}  // namespace testing_support
