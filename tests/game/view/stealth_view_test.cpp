// Slip Away tests. The stealth game drawn offscreen on the fixture level "Showcase": a mixed
// crowd in five outfits, an officer who has just noticed the runner (the red marker over his
// cap), a chest on the track and two on the runner's head, then the runner hidden in the crowd
// in its colour. The pictures are checked for those colours and kept as PNGs
// (in $SLIPAWAY_SHOWCASE_DIR when set, to look at).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/render/renderer.h"
#include "platform/window/window.h"
#include "tests/game/stealth_level.h"

namespace stealth {
namespace {

// Pixels of the picture whose colour lies near `c` in hue, and is about as saturated and bright
// (the toon shading darkens the side away from the sun by a band).
int pixelsLike(const platform::FrameCapture& f, const Rgba& c, int x0 = 0, int y0 = 0, int x1 = -1,
               int y1 = -1) {
  auto hsv = [](const Rgba& p, float& h, float& s, float& v) {
    const float mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
    v = mx;
    s = mx > 0 ? (mx - mn) / mx : 0;
    const float d = mx - mn;
    if (d <= 1e-5f) h = 0;
    else if (mx == p.r) h = 60 * std::fmod((p.g - p.b) / d + 6, 6.0f);
    else if (mx == p.g) h = 60 * ((p.b - p.r) / d + 2);
    else h = 60 * ((p.r - p.g) / d + 4);
  };
  float ch, cs, cv;
  hsv(c, ch, cs, cv);
  if (x1 < 0) x1 = f.width;
  if (y1 < 0) y1 = f.height;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      float h, s, v;
      hsv(f.pixel(x, y), h, s, v);
      const float dh = std::min(std::abs(h - ch), 360 - std::abs(h - ch));
      if (dh < 12 && std::abs(s - cs) < 0.25f && v > cv * 0.55f && v < cv * 1.25f) ++n;
    }
  return n;
}

class StealthView : public StealthLevel {
 protected:
  void SetUp() override {
    StealthLevel::SetUp();
    platform::WindowOptions options;
    options.offscreen = true;
    if (auto error = window.open(options)) GTEST_SKIP() << "no offscreen GL here: " << *error;
    ASSERT_FALSE(engine().system<platform::Renderer>().attach(&window));
    load("Showcase");
    camera = &platform::Camera::main()->node();
  }
  void TearDown() override {
    if (window.isOpen()) engine().system<platform::Renderer>().attach(nullptr);
    StealthLevel::TearDown();
  }
  platform::FrameCapture shot(const std::string& name) {
    auto& renderer = engine().system<platform::Renderer>();
    const char* dir = std::getenv("SLIPAWAY_SHOWCASE_DIR");
    const std::filesystem::path folder = dir ? std::filesystem::path(dir) : data.path();
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(renderer.screenshot(folder / (name + ".png")));
    return renderer.capture();
  }
  void look(const Vec3& from, const Vec3& at) {
    camera->setPosition(from);
    camera->lookAt(at);
  }
  Rgba material(const char* name) {
    return engine().system<platform::Materials>().find(name)->mainColor();
  }

  platform::Window window;
  platform::SceneNode* camera = nullptr;
};

TEST_F(StealthView, CrowdsOfficersAndTreasuresReadAtAGlance) {
  game::PoliceNPC* officer = find<game::PoliceNPC>("Officer");
  ASSERT_NE(officer, nullptr);
  // Two chests on the runner's head; the officer noticed it on the first frame.
  for (int i = 0; i < 2; ++i) {
    platform::SceneNode& chest = *engine().instantiate("prefabs/treasure.json", {0, 0, -3}, platform::identity());
    step();
    platform::ComponentEvents::triggerEnter(*chest.getComponent<game::Treasure>(),
                                            *chara->Body()->node().getComponent<platform::Collider>());
  }
  ASSERT_EQ(stack().Count(), 2);
  look({3.6f, 4.2f, -7.5f}, {-0.6f, 1.0f, 8});
  step(16);  // the marker has grown
  ASSERT_EQ(officer->CurrentState(), game::PoliceNPC::BehaviourState::Chase);
  const platform::FrameCapture overview = shot("stealth_overview");
  ASSERT_GT(overview.width, 0);
  const int area = overview.width * overview.height;
  // Every outfit worn in the mixed crowd shows.
  game::CrowdTrigger* crowd = find<game::CrowdTrigger>("Crowd");
  std::vector<Rgba> outfits;
  for (const auto& npc : crowd->Npcs()) {
    const Rgba worn = npc->Body()->Model()->ModelColor;
    if (std::none_of(outfits.begin(), outfits.end(), [&](const Rgba& o) { return near(o, worn); }))
      outfits.push_back(worn);
  }
  EXPECT_GE(outfits.size(), 3u) << "a mixed crowd of eight";
  for (const Rgba& outfit : outfits)
    EXPECT_GT(pixelsLike(overview, outfit), area / 2000) << "the outfit " << str(outfit);
  EXPECT_GT(pixelsLike(overview, material("PoliceUniform")), area / 1000) << "the dark blue uniform";
  EXPECT_GT(pixelsLike(overview, material("AlertRed")), area / 3000) << "the marker";
  EXPECT_GT(pixelsLike(overview, material("TreasureGold")), area / 2000) << "the chests' gold";

  // The officer up close: cap, badge and marker.
  const Vec3 at = officer->Body()->node().position();
  look(at + Vec3(1.2f, 2.2f, -3.2f), at + Vec3(0, 1.9f, 0));
  step();
  const platform::FrameCapture close = shot("stealth_officer");
  const int top = close.height / 3;
  EXPECT_GT(pixelsLike(close, material("AlertRed"), 0, 0, close.width, top), close.width * top / 200)
      << "the marker above the head";
  EXPECT_GT(pixelsLike(close, material("PoliceBadge")), close.width * close.height / 4000) << "the badge";

  // The runner hidden in the crowd, in the first person's colour, chests too.
  const Vec3 inside = crowd->CurrentBounds().center;
  holdAt({inside.x, 0, inside.z}, 40);
  ASSERT_TRUE(chara->Hidden());
  look({inside.x + 2.5f, 3.6f, inside.z - 6}, {inside.x, 1.4f, inside.z});
  step();
  const platform::FrameCapture hidden = shot("stealth_hidden");
  EXPECT_GT(pixelsLike(hidden, crowd->CrowdColor()), area / 300);
}

// The runner carries a chest past the officer: he leaps at it, the hit throws the chest off,
// tumbling. A frame of each, taken by the chase camera's side.
TEST_F(StealthView, TheLeapFliesAndTheHitThrowsTheTopChestOff) {
  game::PoliceNPC* officer = find<game::PoliceNPC>("Officer");
  ASSERT_NE(officer, nullptr);
  platform::SceneNode& chest =
      *engine().instantiate("prefabs/treasure.json", {0, 0, -3}, platform::identity());
  step();
  auto* treasure = chest.getComponent<game::Treasure>();
  platform::ComponentEvents::triggerEnter(*treasure,
                                          *chara->Body()->node().getComponent<platform::Collider>());
  ASSERT_EQ(stack().Count(), 1);
  startGame();
  bool sawLeap = false, sawThrow = false;
  for (int frame = 0; frame < 60 * 6 && !(sawLeap && sawThrow); ++frame) {
    step();
    const Vec3 body = officer->Body()->node().position();
    const Vec3 runner = chara->Position();
    look(runner + Vec3(5.5f, 3.0f, -2.5f), (runner + body) * 0.5f + Vec3(0, 0.8f, 0));
    if (!sawLeap && !officer->Agent()->enabled() && body.y > 0.35f) {
      sawLeap = true;
      step();
      const platform::FrameCapture leap = shot("stealth_leap");
      EXPECT_GT(pixelsLike(leap, material("PoliceUniform")), leap.width * leap.height / 1500)
          << "the officer in the air, in view";
    }
    if (!sawThrow && treasure->IsEjected() && chest.position().y > runner.y + 1.0f) {
      sawThrow = true;
      const platform::FrameCapture thrown = shot("stealth_thrown");
      EXPECT_GT(pixelsLike(thrown, material("TreasureGold")), thrown.width * thrown.height / 5000)
          << "the chest flying off, in view";
    }
  }
  EXPECT_TRUE(sawLeap) << "the officer leapt off the ground";
  EXPECT_TRUE(sawThrow) << "the hit threw the chest up";
  EXPECT_EQ(chara->HitCount(), 1);
  EXPECT_FALSE(chara->IsDead) << "the chest was a life";
}

}  // namespace
}  // namespace stealth
