// Slip Away tests. The fx suites' engine fixture: a scene made in code and the fx components.
#pragma once

#include "platform/fx/register.h"
#include "platform/scene/scene_node.h"
#include "tests/support/engine_fixture.h"

namespace fx_test {

class FxTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Test");
  }
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerFxComponents(r);
  }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  platform::SceneNode& node(const char* name) { return engine().createNode(name); }
};

}  // namespace fx_test
