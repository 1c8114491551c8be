// Slip Away tests. Effect pools handing out in turn and refusing bad set-ups, restarting effects,
// the spawner, effects on entering a volume, sounds on demand, and the game's effect prefabs.
#include <gtest/gtest.h>

#include "kit/effects/cues/sound_cues.h"
#include "kit/effects/fx.h"
#include "kit/effects/pools.h"
#include "kit/effects/register.h"
#include "kit/effects/sounds.h"
#include "platform/audio/register.h"
#include "platform/core/random.h"
#include "platform/fx/particles.h"
#include "platform/fx/register.h"
#include "platform/physics/collider.h"
#include "platform/physics/register.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::ParticleSystem;
using platform::Quat;
using platform::SceneNode;
using platform::Vec3;

// Counts its node being switched off and on.
struct StepCounter : platform::Component {
  int enables = 0, disables = 0;
  void onEnable() override { ++enables; }
  void onDisable() override { ++disables; }
};

void registerAll(platform::ComponentRegistry& r) {
  platform::registerFxComponents(r);
  platform::registerAudioComponents(r);
  platform::registerPhysicsComponents(r);
  kit::registerEffectsComponents(r);
  r.add<StepCounter>("StepCounter");
}

bool near(const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-4f; }
bool near(const Quat& a, const Quat& b) { return platform::angleBetween(a, b) < 0.01f; }

class Effects : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override { registerAll(r); }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }

  // A pool of copies of prefabs/burst.json (a one-shot burst with a sub-system).
  static kit::Pool pool(std::string tag, int size, SceneNode* parent, std::string prefab = "prefabs/burst.json") {
    kit::Pool p;
    p.tag = std::move(tag);
    p.prefab.path = std::move(prefab);
    p.parent = parent;
    p.size = size;
    return p;
  }
  // A pool manager whose pools its start step has built.
  kit::PoolManager& manager(std::vector<kit::Pool> pools) {
    auto& m = engine().createNode("Pools").addComponent<kit::PoolManager>();
    m.pools = std::move(pools);
    step();
    return m;
  }
  // A one-shot system that is over after a few frames.
  ParticleSystem& shortSystem(SceneNode& n) {
    auto& s = n.addComponent<ParticleSystem>();
    s.desc.looping = false;
    s.desc.duration = 0.1f;
    s.desc.startLifetime = {0.1f, 0.1f};
    return s;
  }
};

TEST_F(Effects, APoolOfThreeHandsOutInTurnAndTheFourthRequestReusesTheFirst) {
  auto& holder = engine().createNode("Holder");
  kit::PoolManager& m = manager({pool("Burst", 3, &holder)});
  ASSERT_EQ(kit::PoolManager::Instance(), &m);
  ASSERT_EQ(holder.childCount(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(holder.child(i)->activeSelf());

  SceneNode* a = m.SpawnFromPool("Burst", {1, 0, 0}, platform::identity());
  SceneNode* b = m.SpawnFromPool("Burst", {2, 0, 0}, platform::identity());
  SceneNode* c = m.SpawnFromPool("Burst", {3, 0, 0}, platform::identity());
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a != b && b != c && a != c);
  EXPECT_EQ(a, holder.child(0));
  EXPECT_TRUE(a->activeSelf() && b->activeSelf() && c->activeSelf());

  ParticleSystem* fx = a->getComponent<ParticleSystem>();
  StepCounter* counter = a->getComponent<StepCounter>();
  step(10);  // the first burst is out and its cycle under way
  ASSERT_GT(fx->cycleTime(), 0.1f);
  ASSERT_EQ(fx->particleCount(), 5u);
  const int enables = counter->enables, disables = counter->disables;

  const Quat turn = platform::fromEuler({0, 90, 0});
  EXPECT_EQ(m.SpawnFromPool("Burst", {0, 5, 9}, turn), a);
  EXPECT_TRUE(near(a->position(), {0, 5, 9}));
  EXPECT_TRUE(near(a->rotation(), turn));
  EXPECT_EQ(counter->disables, disables + 1);  // switched off and on: restarted
  EXPECT_EQ(counter->enables, enables + 1);
  EXPECT_TRUE(fx->isPlaying());
  EXPECT_EQ(fx->cycleTime(), 0);
  step();
  ASSERT_EQ(fx->particleCount(), 5u);  // a new burst, at the new place
  for (const auto& p : fx->particles()) EXPECT_LT(glm::length(fx->worldPosition(p) - Vec3(0, 5, 9)), 1.2f);

  EXPECT_EQ(m.SpawnFromPool("Burst", Vec3(0)), b);  // and on in turn
  EXPECT_EQ(holder.childCount(), 3u);               // the pool never grows
  EXPECT_TRUE(log.warnings().empty());
}

TEST_F(Effects, EachFormPlacesTheCopyItsOwnWay) {
  // Under a parent turned a quarter about y, the copies (identity locally) face +x in the world.
  auto& holder = engine().createNode("Holder");
  holder.setPosition({10, 0, 0});
  holder.setRotation(platform::fromEuler({0, 90, 0}));
  kit::PoolManager& m = manager({pool("Burst", 3, &holder)});

  const Quat tilt = platform::fromEuler({0, 0, 30});
  SceneNode* a = m.SpawnFromPool("Burst", {1, 2, 3}, tilt);
  EXPECT_TRUE(near(a->position(), {1, 2, 3}));
  EXPECT_TRUE(near(a->rotation(), tilt));

  // Position only: the local rotation takes the value the world rotation had (a quarter turn),
  // so under the turned parent it faces half way round.
  SceneNode* b = m.SpawnFromPool("Burst", {4, 5, 6});
  EXPECT_TRUE(near(b->position(), {4, 5, 6}));
  EXPECT_TRUE(near(b->localRotation(), platform::fromEuler({0, 90, 0})));
  EXPECT_TRUE(near(b->rotation(), platform::fromEuler({0, 180, 0})));

  // Parent: the copy keeps its world pose under the new parent, then the same local rotation rule.
  auto& hand = engine().createNode("Hand");
  hand.setPosition({0, 1, 0});
  SceneNode* c = m.SpawnFromPool("Burst", hand);
  EXPECT_EQ(c->parent(), &hand);
  EXPECT_TRUE(near(c->position(), {10, 0, 0}));
  EXPECT_TRUE(near(c->rotation(), platform::fromEuler({0, 90, 0})));
  EXPECT_TRUE(c->activeInHierarchy());
}

TEST_F(Effects, ATagNoPoolHasIsReportedAndAnswersNothing) {
  kit::PoolManager& m = manager({pool("Burst", 1, nullptr)});
  auto& parent = engine().createNode("Parent");
  EXPECT_EQ(m.SpawnFromPool("Splash", {0, 0, 0}, platform::identity()), nullptr);
  EXPECT_EQ(m.SpawnFromPool("Splash", {0, 0, 0}), nullptr);
  EXPECT_EQ(m.SpawnFromPool("Splash", parent), nullptr);
  EXPECT_EQ(log.count("Pool with tag : Splash doesn't exist."), 3);
  EXPECT_EQ(parent.childCount(), 0u);
}

TEST_F(Effects, EmptyAndDuplicatePoolsAreRefusedWhenBuilt) {
  auto& holder = engine().createNode("Holder");
  kit::PoolManager& m = manager({pool("Empty", 0, &holder), pool("Negative", -2, &holder),
                                 pool("Twice", 2, &holder), pool("Twice", 1, &holder),
                                 pool("NoPrefab", 2, &holder, "")});
  EXPECT_TRUE(log.contains("Pool with tag : Empty has size 0"));
  EXPECT_TRUE(log.contains("Pool with tag : Negative has size -2"));
  EXPECT_TRUE(log.contains("Pool with tag : Twice is set up twice"));
  EXPECT_TRUE(log.contains("Pool with tag : NoPrefab has no prefab"));
  EXPECT_EQ(holder.childCount(), 2u);  // only the first "Twice" made copies
  log.clear();
  EXPECT_EQ(m.SpawnFromPool("Empty", Vec3(0)), nullptr);
  EXPECT_TRUE(log.contains("Pool with tag : Empty doesn't exist."));
  SceneNode* first = m.SpawnFromPool("Twice", Vec3(0));
  m.SpawnFromPool("Twice", Vec3(0));
  EXPECT_EQ(m.SpawnFromPool("Twice", Vec3(0)), first);  // two copies, not three
}

TEST_F(Effects, ACopyDestroyedWithItsNewParentLeavesThePool) {
  kit::PoolManager& m = manager({pool("Burst", 2, nullptr)});
  auto& doomed = engine().createNode("Doomed");
  SceneNode* a = m.SpawnFromPool("Burst", doomed);
  SceneNode* b = m.SpawnFromPool("Burst", Vec3(0));
  ASSERT_TRUE(a && b && a != b);
  engine().destroy(doomed);
  step();
  EXPECT_EQ(m.SpawnFromPool("Burst", Vec3(0)), b);
  EXPECT_EQ(m.SpawnFromPool("Burst", Vec3(0)), b);
  auto& alsoDoomed = engine().createNode("AlsoDoomed");
  EXPECT_EQ(m.SpawnFromPool("Burst", alsoDoomed), b);
  engine().destroy(alsoDoomed);
  step();
  EXPECT_EQ(m.SpawnFromPool("Burst", Vec3(0)), nullptr);
  EXPECT_TRUE(log.contains("Pool with tag : Burst has no copies left"));
}

TEST_F(Effects, CopiesWithoutAParentStayInTheManagersSceneAndGoWithIt) {
  platform::Scene& level = engine().scenes().createScene("Level");
  auto& m = level.createNode("Pools").addComponent<kit::PoolManager>();
  m.pools = {pool("Burst", 2, nullptr)};
  step();
  ASSERT_EQ(level.rootCount(), 3u);  // the manager and its two copies, at the top
  EXPECT_EQ(level.root(1)->name(), "Burst");
  EXPECT_EQ(level.root(1)->parent(), nullptr);
}

TEST_F(Effects, PlayFXRestartsTheEffectOrItsDirectChildren) {
  auto& fxm = engine().createNode("FX").addComponent<kit::FXManager>();
  ASSERT_EQ(kit::FXManager::Instance(), &fxm);

  // A node carrying a system: it and its sub-systems restart.
  auto& own = engine().createNode("Own");
  ParticleSystem& top = shortSystem(own);
  ParticleSystem& sub = shortSystem(own.createChild("Sub"));
  // A node without one: each direct child's system restarts, deeper ones are left alone.
  auto& group = engine().createNode("Group");
  ParticleSystem& child = shortSystem(group.createChild("Child"));
  auto& plain = group.createChild("Plain");
  ParticleSystem& grandchild = shortSystem(plain.createChild("Grandchild"));
  step(30);
  for (ParticleSystem* s : {&top, &sub, &child, &grandchild}) ASSERT_FALSE(s->isPlaying());

  fxm.PlayFX(own);
  EXPECT_TRUE(top.isPlaying());
  EXPECT_TRUE(sub.isPlaying());
  fxm.PlayFX(group);
  EXPECT_TRUE(child.isPlaying());
  EXPECT_FALSE(grandchild.isPlaying());

  // Playing already: stopped and started again, from the top of a new cycle.
  step(3);
  ASSERT_GT(top.cycleTime(), 0);
  fxm.PlayFX(own);
  EXPECT_EQ(top.cycleTime(), 0);

  // Nothing to play: nothing happens.
  auto& bare = engine().createNode("Bare");
  fxm.PlayFX(bare);
  fxm.PlayFX(nullptr);
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(Effects, FXSpawnerSpawnsAtItsPoseOrPlaysItsFixedInstance) {
  auto& holder = engine().createNode("Holder");
  kit::PoolManager& m = manager({pool("Burst", 2, &holder)});
  (void)m;
  auto& spawnerNode = engine().createNode("Spawner");
  spawnerNode.setPosition({3, 0, 1});
  spawnerNode.setRotation(platform::fromEuler({0, 45, 0}));
  auto& spawner = spawnerNode.addComponent<kit::FXSpawner>();
  spawner.tag = "Burst";

  // No effects manager loaded: the copy is spawned, and the missing player reported.
  spawner.SpawnAndPlay();
  EXPECT_TRUE(log.contains("FXSpawner: no FXManager is loaded"));
  engine().createNode("FX").addComponent<kit::FXManager>();
  SceneNode* copy = spawner.Spawn();
  ASSERT_EQ(copy, holder.child(1));
  EXPECT_TRUE(near(copy->position(), {3, 0, 1}));
  EXPECT_TRUE(near(copy->rotation(), platform::fromEuler({0, 45, 0})));

  // A fixed instance.
  auto& fixed = engine().createNode("Fixed");
  ParticleSystem& s = shortSystem(fixed);
  step(30);
  ASSERT_FALSE(s.isPlaying());
  spawner.spawnFromPool = false;
  EXPECT_EQ(spawner.Spawn(), nullptr);  // none set yet
  spawner.SpawnAndPlay();
  spawner.fxInstance = &fixed;
  EXPECT_EQ(spawner.Spawn(), &fixed);
  EXPECT_FALSE(s.isPlaying());  // Spawn alone does not play
  spawner.SpawnAndPlay();
  EXPECT_TRUE(s.isPlaying());
}

TEST_F(Effects, PlayFXOnCollisionSplashesAtTheNearestPointOfItsVolume) {
  engine().createNode("FX").addComponent<kit::FXManager>();
  auto& holder = engine().createNode("Holder");
  manager({pool("Burst", 2, &holder)});
  auto& zone = engine().createNode("Zone");
  zone.setPosition({0, 1, 0});
  auto& box = zone.addComponent<platform::BoxCollider>();
  box.setSize(Vec3(2));
  box.setTrigger(true);
  auto& relay = zone.addComponent<kit::PlayFXOnCollision>();
  relay.fxName = "Burst";
  EXPECT_EQ(relay.col.get(), &box);

  auto& ball = engine().createNode("Ball");
  ball.setPosition({-5, 1.5f, 0.5f});
  ball.setRotation(platform::fromEuler({0, 30, 0}));
  auto& sphere = ball.addComponent<platform::SphereCollider>();
  platform::ComponentEvents::triggerEnter(relay, sphere);
  SceneNode* copy = holder.child(0);
  EXPECT_TRUE(copy->activeSelf());
  EXPECT_TRUE(near(copy->position(), {-1, 1.5f, 0.5f}));
  EXPECT_TRUE(near(copy->rotation(), platform::identity()));
  EXPECT_TRUE(copy->getComponent<ParticleSystem>()->isPlaying());
}

TEST_F(Effects, SoundsPlayOnDemandAndAnEmptyClipListPlaysNothing) {
  auto& speaker = engine().createNode("Speaker");
  auto& player = speaker.addComponent<platform::SoundPlayer>();
  player.setClip("Hit");
  auto& play = engine().createNode("Button").addComponent<kit::PlaySound>();
  play.PlayNow();  // no player set: nothing
  play.audioSource = &player;
  play.PlayNow();
  EXPECT_TRUE(player.isPlaying());

  auto& jukebox = engine().createNode("Jukebox");
  auto& own = jukebox.addComponent<platform::SoundPlayer>();
  auto& list = jukebox.addComponent<kit::AudioClipList>();
  EXPECT_EQ(list.audioSource.get(), &own);
  list.PlayRandom();
  EXPECT_FALSE(own.isPlaying());
  EXPECT_TRUE(log.contains("AudioClipList on 'Jukebox' has no clips; nothing is played."));

  // Drawn with the shared generator: a twin seeded alike predicts every pick.
  const char* names[] = {"Coin", "Hit", "Pop"};
  for (const char* n : names) list.audioClips.push_back({n});
  platform::Random::initState(7);
  platform::RandomGenerator twin(7);
  bool seen[3] = {};
  for (int i = 0; i < 30; ++i) {
    const int expected = twin.range(0, 3);
    own.stop();
    list.PlayRandom();
    EXPECT_EQ(own.clip.name, names[expected]);
    EXPECT_TRUE(own.isPlaying());
    seen[expected] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// The game's own effects: every pool of prefabs/fx/effects.json hands out a copy that bursts.
class GameEffects : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override { registerAll(r); }
};

TEST_F(GameEffects, EveryPoolOfTheEffectsPrefabBurstsWhenPlayed) {
  engine().scenes().createScene("Game");
  SceneNode* effects = engine().instantiate("prefabs/fx/effects.json");
  ASSERT_NE(effects, nullptr) << (log.entries().empty() ? "" : log.entries().back().message);
  step();
  kit::PoolManager* pools = kit::PoolManager::Instance();
  kit::FXManager* fx = kit::FXManager::Instance();
  ASSERT_TRUE(pools && fx);
  for (const char* tag : {"WaterSplash", "HitBurst", "PickupSparkle"}) {
    SceneNode* copy = pools->SpawnFromPool(tag, {0, 1, 0}, platform::identity());
    ASSERT_NE(copy, nullptr) << tag;
    EXPECT_EQ(copy->parent(), effects) << tag;
    fx->PlayFX(*copy);
    step(2);
    for (ParticleSystem* s : copy->getComponentsInChildren<ParticleSystem>())
      EXPECT_GT(s->particleCount(), 0u) << tag << " " << s->node().name();
  }
  for (const char* sound : {"HitSound", "PickupSound"}) {
    auto* play = effects->find(sound)->getComponent<kit::PlaySound>();
    play->PlayNow();
    EXPECT_TRUE(play->audioSource->isPlaying()) << sound;
  }
  EXPECT_TRUE(log.warnings().empty());
}

}  // namespace

namespace {

using platform::Audio;

// The cues go on the effects bus from the cues' own variation, never the game's generator; the
// coin cloud's ticks climb; the music keeps one voice per clip on the music bus.
class SoundCuesTest : public testing_support::EngineTest {
 protected:
  void TearDown() override {
    Audio::stopAll();
    EngineTest::TearDown();
  }
};

TEST_F(SoundCuesTest, CuesLeaveTheGamesRandomGeneratorAlone) {
  platform::Random::initState(42);
  const platform::Random::State before = platform::Random::state();
  const auto hides = Audio::started("Hide"), coins = Audio::started("Coin");
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(Audio::isPlaying(kit::SoundCues::Play("Hide", 0.8f, 0.1f)));
    kit::SoundCues::CoinTick();
  }
  EXPECT_EQ(platform::Random::state(), before);
  EXPECT_EQ(Audio::started("Hide") - hides, 5u);
  EXPECT_EQ(Audio::started("Coin") - coins, 5u);
  EXPECT_FALSE(kit::SoundCues::Play("NoSuchClip")) << "an unknown clip plays nothing";
}

TEST_F(SoundCuesTest, OneMusicVoiceAtATimeFadingIntoTheNext) {
  kit::SoundCues::PlayMusic("MusicPark", 0.5f);
  const platform::VoiceHandle park = kit::SoundCues::Music();
  Audio::advance(0.5f);  // faded in
  kit::SoundCues::PlayMusic("MusicPark", 0.5f);
  EXPECT_EQ(kit::SoundCues::Music().generation, park.generation);
  kit::SoundCues::PlayMusic("MusicHarbour", 0.5f);
  const platform::VoiceHandle harbour = kit::SoundCues::Music();
  EXPECT_NE(harbour.generation, park.generation);
  EXPECT_TRUE(Audio::isPlaying(park)) << "fading out under the next";
  Audio::advance(0.6f);
  EXPECT_FALSE(Audio::isPlaying(park));
  EXPECT_NEAR(Audio::voiceVolume(harbour), kit::SoundCues::kMusicVolume, 1e-4f);
  // Only the music bus's switch silences it.
  std::vector<float> out(2 * 1024);
  Audio::setBusVolume(platform::AudioBus::Effects, 0);
  Audio::mix(out.data(), 1024);
  EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.01f);
  Audio::setBusVolume(platform::AudioBus::Effects, 1);
  Audio::setBusVolume(platform::AudioBus::Music, 0);
  Audio::mix(out.data(), 1024);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
  Audio::setBusVolume(platform::AudioBus::Music, 1);
  kit::SoundCues::FadeOutMusic(0.2f);
  Audio::advance(0.3f);
  EXPECT_FALSE(kit::SoundCues::Music());
  EXPECT_EQ(kit::SoundCues::MusicClip(), "");
}

}  // namespace
