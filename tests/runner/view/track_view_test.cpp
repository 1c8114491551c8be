// Slip Away tests. The real levels drawn offscreen as the run begins and at their bends, crests
// and drops, from the start, running and death cameras: no sky shows below the horizon (an edge
// of the world) and no outline of the ground shows through the road (a seam). With
// SLIPAWAY_VIEW_SHOTS=DIR in the environment the frames are also written there as PNGs, to look
// at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fx/camera.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/window/window.h"
#include "tests/runner/level_run.h"

namespace {

using platform::Vec3;
using level_run::kStripHalf;

// What a frame shows that it should not.
struct Faults {
  int edge = 0;  // pixels of sky colour whose view ray points below the horizon
  int seam = 0;  // pixels of the ground's outline colour with road above and below them
};

struct Rgb8 {
  int r, g, b;
};
Rgb8 at(const platform::FrameCapture& f, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * f.width + x) * 4;
  return {f.rgba[i], f.rgba[i + 1], f.rgba[i + 2]};
}
bool near(Rgb8 a, Rgb8 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
Rgb8 rgb8(const platform::Vec4& c) {
  auto q = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {q(c.x), q(c.y), q(c.z)};
}
// The road's sand in any light: warm, red over green over blue.
bool road(Rgb8 c) { return c.r > 110 && c.r >= c.g && c.g > c.b && c.r - c.b > 25 && c.r - c.b < 80; }

Faults inspect(const platform::FrameCapture& f, const platform::Camera& camera,
               const platform::Material& sky, const platform::Material& grass) {
  Faults faults;
  const Rgb8 top = rgb8(sky.vector("_Color1")), bottom = rgb8(sky.vector("_Color3"));
  const bool hasMiddle = sky.hasColor("_Color2");
  const Rgb8 middle = hasMiddle ? rgb8(sky.vector("_Color2")) : top;
  const Rgb8 outline = rgb8(grass.vector("_OutlineColor"));
  auto mix = [](Rgb8 a, Rgb8 b, float t) {
    return Rgb8{static_cast<int>(a.r + (b.r - a.r) * t), static_cast<int>(a.g + (b.g - a.g) * t),
                static_cast<int>(a.b + (b.b - a.b) * t)};
  };
  for (int y = 0; y < f.height; ++y) {
    const float v = 1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(f.height);
    const Rgb8 skyHere = !hasMiddle ? mix(bottom, top, v)
                         : v > 0.5f ? mix(middle, top, (v - 0.5f) * 2)
                                    : mix(bottom, middle, v * 2);
    for (int x = 0; x < f.width; ++x) {
      const Rgb8 c = at(f, x, y);
      // The sky is drawn to within a unit of its gradient; a sunlit kerb at the bottom of the
      // frame comes within 3 or 4 of the gradient's warm end.
      if (near(c, skyHere, 2)) {
        const platform::Vec2 screen(static_cast<float>(x) + 0.5f,
                                    static_cast<float>(f.height - y) - 0.5f);
        if (camera.screenPointToRay(screen).direction.y < -0.01f) ++faults.edge;
      } else if (near(c, outline, 2) && y >= 3 && y + 3 < f.height) {
        bool above = false, below = false;
        for (int k = 1; k <= 3; ++k) {
          above = above || road(at(f, x, y - k));
          below = below || road(at(f, x, y + k));
        }
        if (above && below) ++faults.seam;
      }
    }
  }
  return faults;
}

// Where along a track the view has the most to show: its sharpest bends, its crest and its
// steepest drop (fractions of its length).
std::vector<double> featuresOf(const platform::Spline& curve) {
  const float length = curve.length();
  auto heading = [&](double p) {
    const Vec3 f = curve.evaluate(std::clamp(p, 0.0, 1.0)).forward;
    return std::atan2(f.x, f.z);
  };
  auto slope = [&](double p) { return curve.evaluate(std::clamp(p, 0.0, 1.0)).forward.y; };
  const double d = 3.0 / length;
  double bend[2] = {0, 0}, bendRate[2] = {0, 0}, crest = 0, crestRate = 0, drop = 0, steepest = 0;
  for (double p = 0.05; p < 0.95; p += 0.5 / length) {
    float turn = heading(p + d) - heading(p - d);
    turn = std::fabs(std::remainder(turn, 2 * platform::kPi));
    if (turn > bendRate[0] && std::fabs(p - bend[1]) > 0.1) bendRate[0] = turn, bend[0] = p;
    if (bendRate[0] > bendRate[1]) std::swap(bendRate[0], bendRate[1]), std::swap(bend[0], bend[1]);
    const double bendOver = slope(p - d) - slope(p + d);
    if (bendOver > crestRate) crestRate = bendOver, crest = p;
    if (-slope(p) > steepest) steepest = -slope(p), drop = p;
  }
  return {bend[0], bend[1], crest, drop};
}

class TrackView : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (const char* dir = std::getenv("SLIPAWAY_VIEW_SHOTS")) shots = dir;
  }
  // Draws the current state of `run` and checks it; `what` names the frame.
  void look(level_run::LevelRun& run, const std::string& what) {
    auto& renderer = run.engine().system<platform::Renderer>();
    ASSERT_FALSE(renderer.attach(&window));
    run.frame();
    const platform::FrameCapture frame = renderer.capture();
    ASSERT_GT(frame.width, 0);
    const auto& materials = run.engine().system<platform::Materials>();
    const platform::Sky* sky = platform::Sky::main();
    const platform::MaterialPtr grass = materials.find("Grass");
    ASSERT_TRUE(sky && sky->material && grass);
    const Faults faults = inspect(frame, *run.camera(), *sky->material, *grass);
    // A stray pixel of a blue wall or shirt may match the sky; an edge of the world shows as a
    // band of thousands, a seam as dozens.
    EXPECT_LE(faults.edge, 16) << what << ": sky below the horizon";
    EXPECT_LE(faults.seam, 4) << what << ": the ground's outline through the road";
    std::printf("%s: edge %d seam %d\n", what.c_str(), faults.edge, faults.seam);
    if (!shots.empty()) renderer.screenshot(shots + "/level" + std::to_string(GetParam()) + "_" + what + ".png");
    renderer.attach(nullptr);
  }
  // Runs (undrawn) until the runner is `percent` along the track, held at `lateral`.
  void runTo(level_run::LevelRun& run, double percent, float lateral) {
    for (int i = 0; i < 60 * 80 && run.percent() < percent && !run.runner()->IsDead; ++i)
      run.frame(lateral);
  }

  platform::Window window;
  std::string shots;
};

TEST_P(TrackView, NoEdgeOfTheWorldAndNoSeamsFromAnyCamera) {
  const int level = GetParam();
  platform::WindowOptions options;
  options.offscreen = true;
  if (auto error = window.open(options)) GTEST_SKIP() << "no offscreen GL here: " << *error;
  level_run::LevelRun run(level);
  ASSERT_TRUE(run.track());
  {
    // The start view, shown behind the start screen (and straight away when the game starts at
    // once, as it does without one): brought back over the running view for the picture.
    const platform::Scene* scene = run.engine().scenes().find("SCN_Level_" + std::to_string(level));
    platform::SceneNode* start = scene ? scene->find("Cameras/Start") : nullptr;
    ASSERT_TRUE(start);
    auto* camera = start->getComponent<platform::VirtualCamera>();
    ASSERT_TRUE(camera);
    const int priority = camera->priority;
    camera->priority = 1000;
    start->setActive(true);
    for (int i = 0; i < 90; ++i) run.frame(0.0f);  // past the blend
    look(run, "start");
    start->setActive(false);
    camera->priority = priority;
  }
  run.start();
  // The running view as the run begins, down the whole length of the track to the land past
  // its end.
  for (int i = 0; i < 90; ++i) run.frame(0.0f);
  look(run, "run");
  const float length = run.track()->length();
  std::vector<double> spots = featuresOf(*run.track());
  std::sort(spots.begin(), spots.end());
  int n = 0;
  for (double spot : spots) {
    // Before the spot it is in view ahead; at it, the runner is on it.
    for (float before : {14.0f, 0.0f}) {
      const float lateral = (n++ % 3 - 1) * kStripHalf;
      runTo(run, spot - before / length, lateral);
      char name[64];
      std::snprintf(name, sizeof name, "at%03d_lateral%+.0f", static_cast<int>(run.percent() * 1000),
                    lateral);
      look(run, name);
    }
  }
  run.runner()->Die();
  for (int i = 0; i < 90; ++i) run.frame();
  look(run, "death");
}

INSTANTIATE_TEST_SUITE_P(Levels, TrackView, testing::Values(1, 2, 3));

}  // namespace
