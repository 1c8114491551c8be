// Slip Away tests. The runner's figure while it runs, as the chase camera sees it from behind:
// the pants (the pelvis and the thighs, swinging with the run) stay under the shirt, so nothing
// dark shows through the shirt's back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/characters/character_body.h"
#include "kit/characters/character_model.h"
#include "platform/scene/scene_node.h"
#include "tests/runner/level_run.h"

namespace {

using platform::Vec3;
using platform::Vec4;

// Points over the surface of the engine's unit capsule (radius 0.5, the straight part from
// y = -0.5 to 0.5) or of its unit sphere.
std::vector<Vec3> surface(bool capsule) {
  std::vector<Vec3> out;
  constexpr int kRound = 24, kUp = 16;
  for (int i = 0; i < kRound; ++i) {
    const float theta = 2 * 3.14159265f * static_cast<float>(i) / kRound;
    for (int j = 0; j <= kUp; ++j) {
      const float phi = 3.14159265f * static_cast<float>(j) / kUp;  // from the bottom pole
      Vec3 p(0.5f * std::sin(phi) * std::sin(theta), -0.5f * std::cos(phi),
             0.5f * std::sin(phi) * std::cos(theta));
      if (capsule) p.y += p.y < 0 ? -0.5f : 0.5f;
      out.push_back(p);
    }
    if (capsule)
      for (float y : {-0.25f, 0.0f, 0.25f})
        out.emplace_back(0.5f * std::sin(theta), y, 0.5f * std::cos(theta));
  }
  return out;
}

TEST(TheRunnersFigure, ThePantsStayUnderTheShirtsBackThroughTheRunCycle) {
  level_run::LevelRun run(1);
  run.start();
  kit::CharacterBody* body = run.runner() ? run.runner()->Body() : nullptr;
  kit::CharacterModel* model = body ? body->Model() : nullptr;
  ASSERT_NE(model, nullptr);
  platform::SceneNode* torso = model->node().find("Hips/Spine/Torso");
  ASSERT_NE(torso, nullptr);
  struct Part {
    const char* path;
    bool capsule;
  } parts[] = {{"Hips/Pelvis", false}, {"Hips/Leg.L/Thigh", true}, {"Hips/Leg.R/Thigh", true}};
  for (int frame = 0; frame < 60 * 4; ++frame) {  // the start, then several strides at full speed
    run.frame();
    const platform::Mat4 intoTorso = torso->worldToLocal();
    for (const Part& part : parts) {
      platform::SceneNode* mesh = model->node().find(part.path);
      ASSERT_NE(mesh, nullptr) << part.path;
      const platform::Mat4& out = mesh->localToWorld();
      float worst = 0;  // how far outside the shirt's round, behind it, in the shirt's units
      for (const Vec3& p : surface(part.capsule)) {
        const Vec4 t = intoTorso * (out * Vec4(p, 1));
        // Over the shirt's straight part, outside its round and behind: seen through the back.
        if (std::abs(t.y) > 0.5f || t.z >= 0) continue;
        worst = std::max(worst, std::hypot(t.x, t.z) - 0.5f);
      }
      EXPECT_LE(worst, 0.0f) << part.path << " shows through the shirt's back at frame " << frame;
    }
  }
  const Vec3 v = run.runner()->Velocity();
  EXPECT_GT(std::hypot(v.x, v.z), 5.0f) << "the runner was not running: no run cycle was seen";
}

}  // namespace
