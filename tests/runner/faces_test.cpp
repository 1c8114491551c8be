// Slip Away tests. Faces: blinks and smiles at pauses drawn from the shared generator, a wink on
// request and how it meets a blink, texture changes kept to the face's own material, a face
// without its renderer; and the relay of the finish-line landing's animation event.
#include "runner/faces.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/anim/humanoid.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/render/components.h"
#include "platform/scene/scene_node.h"
#include "tests/platform/anim/humanoid_rig.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace platform;
using testing_support::kFrame;

constexpr const char* kEyes = "_EyeTexture";
constexpr const char* kMouth = "_MouthTexture";

// One picture shown from a time on.
struct Shown {
  float time;
  std::string picture;
};

class Faces : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Faces");
    shared = std::make_shared<Material>("SharedFace", ShaderKind::Face);
    shared->setTexture(kEyes, "EyesOpen");
    shared->setTexture(kMouth, "MouthNeutral");
  }

  // A face mesh and its faces component; the cycles are off unless a test turns them on.
  runner::CharacterFaces& face(const char* name, MeshRenderer** rendererOut = nullptr) {
    SceneNode& n = engine().createNode(name);
    auto& renderer = n.addComponent<MeshRenderer>();
    renderer.setShape(MeshShape::Face);
    renderer.setSharedMaterial(shared);
    auto& f = n.addComponent<runner::CharacterFaces>();
    f.mrFaces = &renderer;
    f.eye_basic = {"EyesOpen"};
    f.eye_blink = {"EyesClosed"};
    f.eye_wink = {"EyesWink"};
    f.mouth_basic = {"MouthNeutral"};
    f.mouth_smile = {"MouthSmile"};
    f.enableBlink = false;
    f.enableSmile = false;
    if (rendererOut) *rendererOut = &renderer;
    return f;
  }

  static std::string shown(const MeshRenderer& r, const char* property) {
    return r.sharedMaterial()->texture(property);
  }

  // Steps frame by frame for `seconds`, noting each change of the property with its frame time.
  std::vector<Shown> watch(const MeshRenderer& r, const char* property, float seconds) {
    std::vector<Shown> changes;
    std::string last = shown(r, property);
    const int frames = static_cast<int>(seconds / kFrame + 0.5f);
    for (int i = 0; i < frames; ++i) {
      step();
      std::string now = shown(r, property);
      if (now != last) changes.push_back({Time::time(), now});
      last = now;
    }
    return changes;
  }

  // The property at `seconds` after now (measured in whole frames).
  std::string at(const MeshRenderer& r, const char* property, float& clock, float seconds) {
    while (clock + kFrame / 2 < seconds) {
      step();
      clock += kFrame;
    }
    return shown(r, property);
  }

  MaterialPtr shared;
};

TEST_F(Faces, BlinksEveryTwoSecondsExactlyWithTheEyesShutFiveHundredths) {
  MeshRenderer* r = nullptr;
  auto& f = face("Face", &r);
  f.enableBlink = true;
  f.blinkEvery = {2, 2};
  step();  // the start step schedules the first blink
  const float start = Time::time();
  std::vector<Shown> changes = watch(*r, kEyes, 10.05f);
  ASSERT_EQ(changes.size(), 10u);  // five blinks, each closing and opening
  float previousClose = start;
  for (std::size_t i = 0; i < changes.size(); i += 2) {
    SCOPED_TRACE(i);
    EXPECT_EQ(changes[i].picture, "EyesClosed");
    EXPECT_EQ(changes[i + 1].picture, "EyesOpen");
    // Each pause counts from the start of the previous blink; a delayed call and the tween it
    // starts each land on a frame, so allow the frames they round up to.
    const float pause = changes[i].time - previousClose;
    EXPECT_GE(pause, 2.0f - 1e-3f);
    EXPECT_LE(pause, 2.0f + 2 * kFrame + 1e-3f);
    EXPECT_NEAR(changes[i + 1].time - changes[i].time, 0.05f, kFrame + 1e-3f);
    previousClose = changes[i].time;
  }
  EXPECT_EQ(shown(*r, kMouth), "MouthNeutral");  // smiling is off
}

// Blinks and smiles run the same cycle on their own texture.
struct CycleCase {
  const char* name;
  bool blink;                // else smile
  const char* property;
  const char* closed;        // the picture shown during the blink or smile
  const char* basic;
  float duration;
  Vec2 every;  // longer than the duration, so one blink or smile ends before the next begins
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class FaceCycle : public Faces, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(FaceCycle, PausesAreTheSharedGeneratorsDraws) {
  const CycleCase& c = GetParam();
  MeshRenderer* r = nullptr;
  auto& f = face("Face", &r);
  f.enableBlink = c.blink;
  f.enableSmile = !c.blink;
  f.blinkEvery = f.smileEvery = c.every;
  Random::initState(4242);
  RandomGenerator twin;
  twin.setState(Random::state());
  step();
  float previous = Time::time();
  std::vector<Shown> changes = watch(*r, c.property, 25);
  ASSERT_GE(changes.size(), 12u);
  for (std::size_t i = 0; i + 1 < changes.size(); i += 2) {
    SCOPED_TRACE(i);
    const float predicted = twin.range(c.every.x, c.every.y);
    ASSERT_EQ(changes[i].picture, c.closed);
    ASSERT_EQ(changes[i + 1].picture, c.basic);
    const float pause = changes[i].time - previous;
    EXPECT_GE(pause, predicted - 1e-3f);
    EXPECT_LE(pause, predicted + 2 * kFrame + 1e-3f);
    EXPECT_NEAR(changes[i + 1].time - changes[i].time, c.duration, kFrame + 1e-3f);
    previous = changes[i].time;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaceCycle,
    ::testing::Values(CycleCase{"Blink", true, kEyes, "EyesClosed", "EyesOpen", 0.05f, {0.5f, 3}},
                      CycleCase{"Smile", false, kMouth, "MouthSmile", "MouthNeutral", 0.6f,
                                {1, 3.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faces, TheFirstBlinkTakesTheFirstDrawAndTheFirstSmileTheSecond) {
  MeshRenderer* r = nullptr;
  auto& f = face("Face", &r);
  f.enableBlink = f.enableSmile = true;
  f.blinkEvery = {1, 4};
  f.smileEvery = {1, 4};
  Random::initState(99);
  RandomGenerator twin;
  twin.setState(Random::state());
  const float blinkPause = twin.range(1.0f, 4.0f);
  const float smilePause = twin.range(1.0f, 4.0f);
  ASSERT_GT(std::abs(blinkPause - smilePause), 0.2f) << "pick a seed that tells them apart";
  step();
  const float start = Time::time();
  float firstBlink = -1, firstSmile = -1;
  for (int i = 0; i < 300 && (firstBlink < 0 || firstSmile < 0); ++i) {
    step();
    if (firstBlink < 0 && shown(*r, kEyes) == "EyesClosed") firstBlink = Time::time() - start;
    if (firstSmile < 0 && shown(*r, kMouth) == "MouthSmile") firstSmile = Time::time() - start;
  }
  EXPECT_NEAR(firstBlink, blinkPause, 2 * kFrame);
  EXPECT_NEAR(firstSmile, smilePause, 2 * kFrame);
}

TEST_F(Faces, AWinkClosesOneEyeAndSmilesAndTheMouthKeepsSmiling) {
  MeshRenderer* r = nullptr;
  auto& f = face("Face", &r);
  step();
  f.Wink(0.35f, 0.15f);
  float clock = 0;
  EXPECT_EQ(at(*r, kEyes, clock, 0.30f), "EyesOpen");
  EXPECT_EQ(shown(*r, kMouth), "MouthNeutral");
  EXPECT_EQ(at(*r, kEyes, clock, 0.40f), "EyesWink");
  EXPECT_EQ(shown(*r, kMouth), "MouthSmile");
  EXPECT_EQ(at(*r, kEyes, clock, 0.47f), "EyesWink");
  EXPECT_EQ(at(*r, kEyes, clock, 0.55f), "EyesOpen");
  EXPECT_EQ(at(*r, kMouth, clock, 3.0f), "MouthSmile");  // until a regular smile ends
  f.smileDuration = 0.2f;
  f.smileEvery = {100, 100};
  f.Smile();
  EXPECT_EQ(at(*r, kMouth, clock, 3.1f), "MouthSmile");
  EXPECT_EQ(at(*r, kMouth, clock, 3.3f), "MouthNeutral");
}

TEST_F(Faces, ABlinkDuringAWinkReopensTheEyeAndCutsTheWinkShort) {
  MeshRenderer* r = nullptr;
  auto& f = face("Face", &r);
  f.blinkEvery = {100, 100};  // no regular blink in this test but the one called
  step();
  f.Wink(0.1f, 1.0f);  // winking from 0.1 to 1.1
  float clock = 0;
  ASSERT_EQ(at(*r, kEyes, clock, 0.3f), "EyesWink");
  f.Blink();
  EXPECT_EQ(at(*r, kEyes, clock, 0.33f), "EyesClosed");
  EXPECT_EQ(at(*r, kEyes, clock, 0.45f), "EyesOpen");  // the blink's end wins
  EXPECT_EQ(at(*r, kEyes, clock, 1.0f), "EyesOpen");
  EXPECT_EQ(at(*r, kEyes, clock, 1.3f), "EyesOpen");  // and the wink's own end changes nothing
}

TEST_F(Faces, TexturesChangeOnTheFacesOwnMaterialOnly) {
  MeshRenderer* a = nullptr;
  MeshRenderer* b = nullptr;
  auto& winking = face("A", &a);
  face("B", &b);
  step();
  winking.Wink(0, 1);
  winking.Blink();
  step(2);
  EXPECT_EQ(shown(*a, kEyes), "EyesClosed");
  EXPECT_EQ(shown(*a, kMouth), "MouthSmile");
  EXPECT_TRUE(a->hasOwnMaterial());
  EXPECT_EQ(shown(*b, kEyes), "EyesOpen");
  EXPECT_EQ(shown(*b, kMouth), "MouthNeutral");
  EXPECT_EQ(shared->texture(kEyes), "EyesOpen");
  EXPECT_EQ(shared->texture(kMouth), "MouthNeutral");
}

TEST_F(Faces, AFaceWithoutItsRendererDoesNothingAndSaysNothing) {
  MeshRenderer* r = nullptr;
  auto& f = face("Face", &r);
  f.mrFaces = nullptr;  // the renderer on the same node is not looked up in its place
  f.enableBlink = f.enableSmile = true;
  f.blinkEvery = f.smileEvery = {0.1f, 0.2f};
  step();
  f.Wink(0, 0.1f);
  stepSeconds(2);
  EXPECT_EQ(shown(*r, kEyes), "EyesOpen");
  EXPECT_EQ(shown(*r, kMouth), "MouthNeutral");
  EXPECT_FALSE(r->hasOwnMaterial());
  EXPECT_TRUE(log.warnings().empty());
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(Faces, TheCyclesEndWithTheComponent) {
  MeshRenderer* r = nullptr;
  auto& f = face("Face", &r);
  f.enableBlink = true;
  f.blinkEvery = {0.5f, 0.5f};
  f.blinkDuration = 0.3f;
  step();
  stepSeconds(0.55f);
  ASSERT_EQ(shown(*r, kEyes), "EyesClosed");
  Component::destroy(f);  // mid-blink: the eyes stay shut, and no blink follows
  std::vector<Shown> after = watch(*r, kEyes, 3);
  EXPECT_TRUE(after.empty()) << after.front().picture << " at " << after.front().time;
  EXPECT_TRUE(log.errors().empty());
}

// The finish-line landing's event reaches code once per landing, through the humanoid's clip.
class LandingRelay : public anim_test::HumanoidRigTest {};

TEST_F(LandingRelay, RaisesItsSignalOnceForTheLandingEventOnly) {
  Animator& a = humanoid();
  auto& callbacks = a.node().addComponent<runner::CharacterAnimatorCallbacks>();
  int landings = 0;
  callbacks.OnFinishLineFinalLandingEvent.subscribe([&] { ++landings; });
  ComponentEvents::animationEvent(callbacks, "Footstep");
  EXPECT_EQ(landings, 0);
  a.setBool("Slide", true);
  step(30);
  EXPECT_EQ(landings, 0);
  a.setBool("Slide", false);
  step(240);  // the landing plays through and the victory loop follows
  EXPECT_EQ(a.currentState(), "Victory");
  EXPECT_EQ(landings, 1);
}

}  // namespace
