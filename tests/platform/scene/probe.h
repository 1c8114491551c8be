// Slip Away tests. A component that records every lifecycle step it receives, for exact
// sequence checks, and can be told to act (destroy, instantiate, disable) at a chosen step.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/engine.h"

namespace scene_test {

enum class Mode { Calm, Loud };

struct Probe : platform::Component {
  static std::vector<std::string>& log() {
    static std::vector<std::string> entries;
    return entries;
  }
  std::string name = "probe";
  int count = 0;
  float speed = 1.5f;
  platform::Rgba tint;
  Mode mode = Mode::Calm;
  std::vector<int> items;
  platform::Ref<Probe> partner;
  platform::Ref<platform::SceneNode> target;
  platform::SceneName scene;
  bool logSteps = true;  // frame, physics and late steps
  // Hooks for tests to act inside a step.
  std::function<void(Probe&)> onStartDo, onUpdateDo, onCreateDo, onFixedDo;

  template <class T>  // so that test subclasses inherit the fields
  static void describe(platform::Fields<T>& f) {
    f.add("name", &Probe::name)
        .add("count", &Probe::count)
        .add("speed", &Probe::speed)
        .add("tint", &Probe::tint)
        .add("mode", &Probe::mode)
        .add("items", &Probe::items)
        .add("partner", &Probe::partner)
        .add("target", &Probe::target)
        .add("scene", &Probe::scene)
        .add("logSteps", &Probe::logSteps);
  }

  void record(const char* step) { log().push_back(name + ":" + step); }
  void onCreate() override {
    record("created");
    if (onCreateDo) onCreateDo(*this);
  }
  void onEnable() override { record("enabled"); }
  void onDisable() override { record("disabled"); }
  void onStart() override {
    record("started");
    if (onStartDo) onStartDo(*this);
  }
  void onUpdate() override {
    if (logSteps) record("update");
    if (onUpdateDo) onUpdateDo(*this);
  }
  void onFixedUpdate() override {
    if (logSteps) record("fixed");
    if (onFixedDo) onFixedDo(*this);
  }
  void onLateUpdate() override {
    if (logSteps) record("late");
  }
  void onDestroy() override { record("destroyed"); }
  void onAppPause(bool paused) override { record(paused ? "paused" : "resumed"); }
  void onAppQuit() override { record("quit"); }

  using Component::delayedCall;
};

// Another type, to check lookups by type.
struct Marker : platform::Component {
  int value = 0;
  static void describe(platform::Fields<Marker>& f) { f.add("value", &Marker::value); }
};

inline void registerProbes(platform::ComponentRegistry& r) {
  r.add<Probe>("Probe");
  r.add<Marker>("Marker");
}

}  // namespace scene_test

PLATFORM_ENUM_NAMES(scene_test::Mode, {scene_test::Mode::Calm, "Calm"},
                    {scene_test::Mode::Loud, "Loud"});
