// Slip Away tests. The finish line's show: confetti pairs at the track's edges keeping pace with
// the character along the finish's own forward, one pair at most a frame, the timeline of the
// night, the fireworks and the last pair, the balloons, and the sky put back however the level
// ends; and the finish trigger, which starts only characters on its layers.
#include "kit/finish/finish_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "kit/characters/character_body.h"
#include "kit/characters/character_end_sequence_base.h"
#include "kit/characters/register.h"
#include "kit/effects/fx.h"
#include "kit/effects/pools.h"
#include "kit/effects/register.h"
#include "kit/finish/register.h"
#include "platform/anim/humanoid.h"
#include "platform/anim/register.h"
#include "platform/audio/register.h"
#include "platform/core/time.h"
#include "platform/fx/register.h"
#include "platform/physics/collider.h"
#include "platform/physics/register.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/register.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Rgba;
using platform::SceneNode;
using platform::Vec3;
using testing_support::kFrame;

// Used twice in each slide: to move the character and as the speed told to the finish line. Both
// must agree, because the bursts are expected at speed x time ahead of the start.
constexpr float kSpeed = 8;
constexpr float kWidth = 7.5f;
// The later moments in the timeline tests (3.15, 3.52 and 3.72 s) are written out as 3 s plus a
// delay, so changing this value means changing them too.
constexpr float kSlide = 3;

bool near(const Vec3& a, const Vec3& b, float tolerance = 1e-3f) { return glm::length(a - b) < tolerance; }
// Sums the differences of the four channels, so small errors add up: 0.0004 off in each of three
// channels already counts as different.
bool near(const Rgba& a, const Rgba& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a) < 1e-3f;
}

// An end sequence that only notes that it was started.
struct NotedEndSequence : kit::CharacterEndSequenceBase {
  int starts = 0;
  // Counts first, then runs the base start, so the ability still goes through its normal course.
  void StartAbility() override {
    ++starts;
    CharacterEndSequenceBase::StartAbility();
  }
};

// One confetti burst handed out by a pool.
struct Burst {
  bool left;
  float time;
  Vec3 at;
};

class Finish : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerPhysicsComponents(r);
    platform::registerAnimationComponents(r);
    platform::registerRenderComponents(r);
    platform::registerFxComponents(r);
    platform::registerAudioComponents(r);
    kit::registerEffectsComponents(r);
    kit::registerCharacterComponents(r);
    kit::registerFinishComponents(r);
  }

  // The base set-up comes first because the scene and nodes need its engine. The day colours are
  // copied before a show can change the sky, since later checks compare against them. If the sky
  // is not found, the fatal assertion ends the set-up and the test body does not run.
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Finish");
    sky = engine().system<platform::Materials>().find("Sky");
    ASSERT_TRUE(sky);
    dayTop = sky->color(kit::FinishLine::kSkyTop);
    dayBottom = sky->color(kit::FinishLine::kSkyBottom);
    SceneNode& effects = engine().createNode("Effects");
    effects.addComponent<kit::FXManager>();
    pools = &effects.addComponent<kit::PoolManager>();
    // The pools are only described here; the manager builds their copies when it starts. That is
    // why each test steps once before it starts a slide or looks into a pool.
    for (const char* tag : {"ConfettiLeft", "ConfettiRight"}) {
      kit::Pool p;
      p.tag = tag;
      p.prefab.path = "prefabs/fx/confetti.json";
      p.parent = &effects;
      // At a pair every 0.3 s, six copies a side come round again after 1.8 s. More than one is
      // needed for newBursts, which sees a hand-out by the newest copy being another node.
      p.size = 6;
      pools->pools.push_back(p);
    }
  }

  // A finish line turned `yaw` degrees, its trigger and final spawners laid out as in the game.
  kit::FinishLine& finishLine(float yaw, const Vec3& at = Vec3(0)) {
    SceneNode& root = engine().createNode("FinishLine");
    root.setPosition(at);
    root.setRotation(platform::fromEuler({0, yaw, 0}));
    SceneNode& trigger = child("Trigger", root);
    auto& t = trigger.addComponent<kit::FinishLineTrigger>();
    SceneNode& left = child("Left", root);
    left.setLocalPosition({-4.5f, 0, 0});
    SceneNode& right = child("Right", root);
    right.setLocalPosition({4.5f, 0, 0});
    SceneNode& fireworks = child("Fireworks", root);
    fireworks.setLocalPosition({0, 10, -4});
    auto& fw = fireworks.addComponent<platform::ParticleSystem>();
    fw.desc.looping = false;
    // Left stopped and not looping, so that a later isPlaying() can only mean the show started the
    // fireworks.
    fw.stop(true, true);
    auto& f = root.addComponent<kit::FinishLine>();
    f.endTrigger = &t;
    f.fireworkFX = &fw;
    f.leftConfettisPoolName = "ConfettiLeft";
    f.rightConfettisPoolName = "ConfettiRight";
    f.sideConfettiLeftSpawner = &left;
    f.sideConfettiRightSpawner = &right;
    f.nightColor1 = Rgba(0.05f, 0.05f, 0.2f);
    f.nightColor2 = Rgba(0.2f, 0.1f, 0.3f);
    return f;
  }

  SceneNode& child(const char* name, SceneNode& parent) {
    SceneNode& n = engine().createNode(name);
    // False keeps the local pose rather than the world pose: a new child lands on its parent,
    // turned as the parent is.
    n.setParent(&parent, false);
    return n;
  }

  // A character without a body: its position is its node's.
  kit::CharacterBase& character(const Vec3& at) {
    SceneNode& n = engine().createNode("Runner");
    n.setPosition(at);
    return n.addComponent<kit::CharacterBase>();
  }

  // The copies each pool handed out since the last look, however many: a pool hands out its
  // front copy and puts it at the back, so the queue has turned by as many places as it
  // handed out copies (fewer than the pool holds, in one frame). `last` holds each pool's back
  // copy as last seen.
  std::vector<Burst> newBursts(std::vector<SceneNode*>& last) {
    std::vector<Burst> found;
    last.resize(2, nullptr);
    int side = 0;
    for (const char* tag : {"ConfettiLeft", "ConfettiRight"}) {
      const auto& queue = pools->poolDictionnary.at(tag);
      std::size_t handedOut = 0;
      if (last[side]) {
        while (handedOut < queue.size() && queue[queue.size() - 1 - handedOut].get() != last[side]) ++handedOut;
      }
      for (std::size_t k = handedOut; k > 0; --k)
        found.push_back({side == 0, platform::Time::time(), queue[queue.size() - k]->position()});
      last[side++] = queue.back().get();
    }
    return found;
  }

  // Slides `chara` along `forward` at kSpeed from the current frame for `seconds`, noting bursts.
  std::vector<Burst> slide(kit::CharacterBase& chara, const Vec3& forward, float seconds, float frame = kFrame) {
    std::vector<Burst> bursts;
    std::vector<SceneNode*> last;
    // Primes `last` with the copies now at the back and drops the result, so they are not taken
    // for bursts of this slide.
    newBursts(last);
    // Rounded, not cut off: 3 s divided by a float frame time may come out just under 180, and
    // truncating would lose the last frame.
    const int frames = static_cast<int>(std::lround(seconds / frame));
    for (int i = 0; i < frames; ++i) {
      // Moved before the frame runs, so the finish line sees the position for the end of that
      // frame.
      chara.node().translate(forward * kSpeed * frame);
      testing_support::FrameStepper(engine(), frame).frames(1);
      for (const Burst& b : newBursts(last)) bursts.push_back(b);
    }
    return bursts;
  }

  std::shared_ptr<platform::Material> sky;
  Rgba dayTop, dayBottom;
  kit::PoolManager* pools = nullptr;
};

TEST_F(Finish, ConfettiPairsLineTheTrackEdgesAheadOfTheCharacterAlongARotatedFinish) {
  kit::FinishLine& f = finishLine(90);  // forward is world +x, its right is world -z
  step();
  const Vec3 forward = f.node().forward();
  ASSERT_TRUE(near(forward, {1, 0, 0}));
  const Vec3 centre{0.5f, 0, 0};  // the track's centre beside the character at the slide start
  // The character stands 1.2 to the side of this centre and 0.3 above it. Bursts placed from the
  // character instead of the centre would miss the expected edges.
  kit::CharacterBase& chara = character({0.5f, 0.3f, 1.2f});  // off the centre line, a little up
  f.Player_NotifyStartSliding(chara, kSpeed, centre, kWidth, kSlide);
  EXPECT_TRUE(f.playerIsSliding);
  EXPECT_TRUE(near(f.mainCharaStartPos, {0.5f, 0, 1.2f})) << "the start is taken on the ground";

  const std::vector<Burst> bursts = slide(chara, forward, kSlide);
  // Eleven pairs: one on the first frame and ten at 0.3, 0.6 and so on up to 3.0 s.
  ASSERT_EQ(bursts.size(), 22u) << "a pair on the first frame, then one every 0.3 s of the 3 s";
  const float start = bursts.front().time;
  for (std::size_t i = 0; i < bursts.size(); i += 2) {
    const Burst &left = bursts[i], &right = bursts[i + 1];
    ASSERT_TRUE(left.left && !right.left);
    // The slide's first frame, then every multiple of the interval of its time.
    const float slid = right.time - start + kFrame;
    EXPECT_NEAR(slid, i ? 0.3f * static_cast<float>(i / 2) : kFrame, kFrame * 0.5f) << "pair " << i / 2;
    // The character has travelled speed x the slide's time by the frame of the pair.
    const float travelled = kSpeed * slid;
    // For example pair 3 comes at 0.9 s, when the character has gone 8 x 0.9 = 7.2; the margin is
    // added to that.
    const Vec3 ahead = centre + forward * (travelled + f.confettisMarginZ);
    // With forward along +x the left edge lies towards +z, half the width or 3.75 from the centre.
    EXPECT_TRUE(near(left.at, ahead + Vec3(0, 0, kWidth / 2), 1e-2f)) << "pair " << i / 2;
    EXPECT_TRUE(near(right.at, ahead - Vec3(0, 0, kWidth / 2), 1e-2f)) << "pair " << i / 2;
  }
}

TEST_F(Finish, AFrameLongerThanTheIntervalSpawnsOnePairAndCatchesNothingUp) {
  kit::FinishLine& f = finishLine(0);
  f.spawnConfettisDeltaTime = 0.04f;  // the engine clamps frames to 0.1 s: 2.5 intervals a frame
  step();
  kit::CharacterBase& chara = character({0, 0, 1});
  f.Player_NotifyStartSliding(chara, kSpeed, {0, 0, 1}, kWidth, kSlide);
  const std::vector<Burst> bursts = slide(chara, f.node().forward(), 0.5f, 0.1f);
  EXPECT_EQ(bursts.size(), 10u) << "one pair in each of the five frames";
}

TEST_F(Finish, TheShowRunsOnItsTimelineAndTheLastPairStandsShortOfTheSlidesEnd) {
  kit::FinishLine& f = finishLine(30, {2, 0, 40});
  SceneNode& balloons = engine().createNode("Balloons");
  auto& group = balloons.addComponent<platform::Animator>();
  group.setController(platform::balloonGroupController());
  auto& emitter = balloons.addComponent<platform::ParticleSystem>();
  // Starts at no emission, so the rate of 15 found later must come from the show.
  emitter.desc.rateOverTime = 0;
  f.balloonsGroupsAnimators = {&group};
  f.balloonsFX = {&emitter};
  SceneNode& sunNode = engine().createNode("Sun");
  sunNode.addComponent<platform::Sun>();
  step();
  const Vec3 forward = f.node().forward();
  const Vec3 trigger = f.endTrigger->node().position();
  const Vec3 start = trigger + forward * 0.4f;  // the slide starts just past the trigger
  kit::CharacterBase& chara = character(start);
  // Both places are noted before the slide is announced, because the announcement moves them at
  // once.
  const Vec3 fireworksFrom = f.fireworkFX->node().position();
  const Vec3 spawnerFrom = f.sideConfettiLeftSpawner->position();
  f.Player_NotifyStartSliding(chara, kSpeed, start, kWidth, kSlide);

  // At once: the pair's and the fireworks' places, the balloons.
  EXPECT_TRUE(near(f.sideConfettiLeftSpawner->position(),
                   spawnerFrom + forward * (kSpeed * kSlide - 7 + 0.4f)));
  EXPECT_TRUE(near(f.fireworkFX->node().position(), fireworksFrom + forward * 0.4f));
  EXPECT_FLOAT_EQ(emitter.rateOverTime(), 15);
  step(3);
  EXPECT_EQ(group.currentState(), "Pop");

  // Keeps the character sliding for `seconds` and counts single bursts, so a pair counts as 2. The
  // small margin stops rounding from adding a frame.
  auto runUntil = [&](float seconds) {
    std::vector<SceneNode*> last;
    newBursts(last);
    int bursts = 0;
    const float until = platform::Time::time() + seconds;
    while (platform::Time::time() < until - 1e-4f) {
      chara.node().translate(forward * kSpeed * kFrame);
      step();
      bursts += static_cast<int>(newBursts(last).size());
    }
    return bursts;
  };
  // The moment the slide was announced: three frames have run since. All later times are counted
  // from it.
  const float t0 = platform::Time::time() - 3 * kFrame;
  runUntil(1.0f - 3 * kFrame + kFrame);
  EXPECT_LT(platform::angleBetween(sunNode.rotation(), platform::fromEuler(f.lightRotation)), 0.5f)
      << "the sun has turned to night within a second";
  EXPECT_TRUE(near(sky->color(f.kSkyTop), dayTop)) << "the sky is still day during the slide";

  runUntil(t0 + 3.15f + 0.125f - platform::Time::time());  // half way through the night fade
  const Rgba mid = sky->color(f.kSkyTop);
  EXPECT_FALSE(near(mid, dayTop));
  EXPECT_FALSE(near(mid, f.nightColor1));
  EXPECT_FALSE(f.fireworkFX->isPlaying());
  // Just past 3.5 s, and after the fade, which was half done at 3.275 s and so ends near 3.4 s.
  runUntil(t0 + 3.52f - platform::Time::time());
  EXPECT_TRUE(near(sky->color(f.kSkyTop), f.nightColor1));
  EXPECT_TRUE(near(sky->color(f.kSkyBottom), f.nightColor2));
  EXPECT_TRUE(f.fireworkFX->isPlaying()) << "fireworks at the slide's end + 0.5 s";
  EXPECT_TRUE(f.playerIsSliding);

  const int lastBursts = runUntil(t0 + 3.72f - platform::Time::time());
  EXPECT_FALSE(f.playerIsSliding) << "the last pair at the slide's end + 0.7 s ends the pairs";
  // At least, not exactly: a regular pair due at 3.6 s may fall in this stretch besides the last
  // one.
  EXPECT_GE(lastBursts, 2);
  SceneNode* last = pools->poolDictionnary.at("ConfettiLeft").back().get();
  // The last pair is parented to its spawner, unlike the earlier ones, which are placed by
  // position.
  EXPECT_EQ(last->parent(), f.sideConfettiLeftSpawner.get());
  EXPECT_TRUE(near(last->localPosition(), Vec3(0)));
  EXPECT_EQ(runUntil(1.0f), 0) << "no pairs after the last one";
}

TEST_F(Finish, TheSkyIsPutBackWhenTheLevelGoesMidwayThroughTheNight) {
  kit::FinishLine& f = finishLine(0);
  step();
  kit::CharacterBase& chara = character({0, 0, 0.5f});
  f.Player_NotifyStartSliding(chara, kSpeed, {0, 0, 0.5f}, kWidth, kSlide);
  // 3.25 s is inside the fade, so the sky is neither day nor full night when the finish line is
  // destroyed.
  stepSeconds(3.15f + 0.1f);
  ASSERT_FALSE(near(sky->color(f.kSkyTop), dayTop)) << "the fade has begun";
  platform::Component::destroy(f.node());
  // The sky material outlives the destroyed node, and the fixture holds it too, so its colours can
  // still be read here.
  step(30);
  EXPECT_TRUE(near(sky->color(f.kSkyTop), dayTop));
  EXPECT_TRUE(near(sky->color(f.kSkyBottom), dayBottom));
}

TEST_F(Finish, APoolNameNoPoolHasSkipsTheBurstsWithAWarning) {
  kit::FinishLine& f = finishLine(0);
  f.leftConfettisPoolName = "NoSuchPool";
  step();
  kit::CharacterBase& chara = character({0, 0, 0.5f});
  f.Player_NotifyStartSliding(chara, kSpeed, {0, 0, 0.5f}, kWidth, kSlide);
  const std::vector<Burst> bursts = slide(chara, f.node().forward(), 1.0f);
  EXPECT_TRUE(log.contains("NoSuchPool"));
  for (const Burst& b : bursts) EXPECT_FALSE(b.left);
  // Four on the right within 1 s: on the first frame, then at 0.3, 0.6 and 0.9 s.
  EXPECT_EQ(bursts.size(), 4u) << "the right side goes on";
}

// The trigger, with real physics: a body falls through it on one layer or another.
TEST_F(Finish, OnlyACharactersBodyOnTheMaskedLayersStartsItsEndSequence) {
  struct Case {
    int layer;
    bool withBody;
    int starts;
  };
  const int player = 9, other = 3;
  // Only the first case meets both conditions; each of the others breaks just one, so a failure
  // shows which check went wrong.
  for (const Case c : {Case{player, true, 1}, Case{other, true, 0}, Case{player, false, 0}}) {
    SceneNode& finish = engine().createNode("Gate");
    finish.setPosition({0, 0, 0});
    auto& gate = finish.addComponent<platform::BoxCollider>();
    gate.setSize({10, 4, 1});
    gate.setTrigger(true);
    finish.addComponent<kit::FinishLineTrigger>().characterMask = platform::LayerSet::of(player);

    SceneNode& root = engine().createNode("Chara");
    auto& chara = root.addComponent<kit::CharacterBase>();
    SceneNode& brain = child("Brain", root);
    SceneNode& sequenceNode = child("End", brain);
    auto& sequence = sequenceNode.addComponent<NotedEndSequence>();
    sequence._type = kit::AbilityType::Movement;  // started by the trigger only
    chara._brain = &brain;
    SceneNode& bodyNode = child("Body", root);
    bodyNode.setLayer(c.layer);
    bodyNode.setPosition({0, 0, -3});
    auto& rb = bodyNode.addComponent<platform::RigidBody>();
    // Without gravity the body keeps its height and flies straight through the gate.
    rb.setUseGravity(false);
    bodyNode.addComponent<platform::SphereCollider>().setRadius(0.4f);
    if (c.withBody) chara._body = &bodyNode.addComponent<kit::CharacterBody>();
    step();
    rb.setVelocity({0, 0, 6});
    // At speed 6 from z = -3 the sphere of radius 0.4 touches the gate after about 0.35 s, leaves
    // it after 0.65 s and ends at z = 6.
    stepSeconds(1.5f);  // through the gate and out
    EXPECT_EQ(sequence.starts, c.starts) << "layer " << c.layer << " body " << c.withBody;
    // Every case builds its gate in the same place, so the old gate and character must be gone
    // before the next one starts.
    platform::Component::destroy(finish);
    platform::Component::destroy(root);
    step();
  }
}

}  // namespace
