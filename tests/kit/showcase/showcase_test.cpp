// Slip Away tests. The three showcase scenes as the program loads them, with every component
// type, played by the showcase pilot through the real input path: the timed tap grades taps
// of every colour, the tap-fast gauge fills past half and drains between bursts, the costume
// panel dresses Tobbin in every dress, shirt and pants and flips the toggles both ways, every
// label it shows on the way a word for players, never an enumeration's name. Each
// scene loads without a warning and is drawn offscreen with content; with SLIPAWAY_SHOWCASE_SHOTS
// set to a folder, the frames are written there as PNG files to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "app/components.h"
#include "app/showcase_pilot.h"
#include "kit/costume/tobbin_ui_manager.h"
#include "kit/sequences/showcase.h"
#include "platform/core/random.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_node.h"
#include "platform/window/window.h"
#include "tests/support/engine_fixture.h"

namespace {

class Showcase : public ::testing::Test {
 protected:
  void open(const std::string& scene) {
    engine = std::make_unique<platform::Engine>();
    app::registerGameComponents(engine->registry());
    ASSERT_FALSE(engine->scenes().loadBuildList(engine->assetsRoot() / "build.json"));
    auto list = engine->scenes().buildList();
    for (const char* s : {"Showcase_TimedTap", "Showcase_TapFast", "Showcase_Costume"})
      if (engine->scenes().buildIndexOf(s) < 0) list.push_back(s);
    engine->scenes().setBuildList(list);
    platform::WindowOptions options;
    options.offscreen = true;
    options.width = 540;
    options.height = 960;
    if (auto error = window.open(options)) GTEST_SKIP() << "no offscreen GL here: " << *error;
    ASSERT_FALSE(engine->system<platform::Renderer>().attach(&window));
    platform::Input::setScreen(window.size(), window.dpi());
    platform::Input::setSource(std::make_shared<app::ShowcasePilot>());
    platform::Random::initState(1);
    log.clear();
    const auto failed = engine->scenes().loadNow(scene, platform::LoadMode::Single);
    ASSERT_FALSE(failed) << *failed;
    name = scene;
  }
  void run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) engine->frame(1.0f / 60.0f);
  }
  // The frame has content, and goes to the shots folder when one is given.
  void shoot(const std::string& tag) {
    auto& renderer = engine->system<platform::Renderer>();
    const platform::FrameCapture f = renderer.capture();
    ASSERT_GT(f.width, 0);
    std::set<int> colours;
    for (std::size_t i = 0; i + 3 < f.rgba.size(); i += 4 * 7)
      colours.insert((f.rgba[i] >> 4) << 8 | (f.rgba[i + 1] >> 4) << 4 | (f.rgba[i + 2] >> 4));
    EXPECT_GT(colours.size(), 25u) << name << " " << tag << " is drawn with many colours";
    if (const char* folder = std::getenv("SLIPAWAY_SHOWCASE_SHOTS"))
      renderer.screenshot(std::filesystem::path(folder) / (name + "_" + tag + ".png"));
  }
  void TearDown() override {
    if (engine) engine->system<platform::Renderer>().attach(nullptr);
    platform::Input::setSource(nullptr);
    engine.reset();
  }

  testing_support::LogCapture log;
  std::unique_ptr<platform::Engine> engine;
  platform::Window window;
  std::string name;
};

TEST_F(Showcase, TheTimedTapGradesTapsOfEveryColour) {
  open("Showcase_TimedTap");
  EXPECT_FALSE(log.contains("")) << "loads without a warning";
  auto* show = engine->findFirst<kit::TimedTapShowcase>();
  ASSERT_TRUE(show);
  run(2.0f);
  shoot("swinging");
  run(40.0f);
  EXPECT_GE(show->Runs(), 6);
  using C = kit::TimedTapSequence::TimedTapColors;
  for (C c : {C::Red, C::Orange, C::Yellow, C::LightGreen, C::Green})
    EXPECT_GE(show->Count(c), 1) << kit::TimedTapSequence::NameOf(c);
  // Just after a grade is announced: the result shows.
  const int runs = show->Runs();
  for (int i = 0; i < 600 && show->Runs() == runs; ++i) run(1.0f / 60.0f);
  run(0.4f);
  shoot("graded");
}

TEST_F(Showcase, TheTapFastGaugeFillsWithTapsAndDrainsBetweenBursts) {
  open("Showcase_TapFast");
  EXPECT_FALSE(log.contains("")) << "loads without a warning";
  auto* seq = kit::TapFastSequence::Instance();
  ASSERT_TRUE(seq);
  float highest = 0, lowestAfterHigh = 1;
  bool shot = false;
  for (int i = 0; i < 60 * 12; ++i) {
    run(1.0f / 60.0f);
    if (!seq->IsSequenceStarted()) continue;
    highest = std::max(highest, seq->CurrentTapPercent());
    if (highest > 0.5f) lowestAfterHigh = std::min(lowestAfterHigh, seq->CurrentTapPercent());
    if (!shot && seq->CurrentTapPercent() > 0.6f) {
      shoot("filling");
      shot = true;
    }
  }
  EXPECT_GT(highest, 0.6f);
  EXPECT_LT(lowestAfterHigh, highest - 0.3f) << "it drains while the pilot rests";
  EXPECT_GE(engine->findFirst<kit::TapFastShowcase>()->Rounds(), 1);
}

TEST_F(Showcase, TheCostumePanelDressesTobbinInEveryGarmentAndFlipsTheToggles) {
  open("Showcase_Costume");
  EXPECT_FALSE(log.contains("")) << "loads without a warning";
  auto* panel = engine->findFirst<kit::TobbinUIManager>();
  ASSERT_TRUE(panel);
  std::set<std::string> dresses, shirts, pants;
  std::set<std::string> dressLabels, shirtLabels, pantLabels;
  bool hatOff = false, hatBackOn = false;
  for (int i = 0; i < 60 * 30; ++i) {
    run(1.0f / 60.0f);
    dresses.insert(std::string(kit::TobbinUIManager::NameOf(panel->CurDressType())));
    dressLabels.insert(panel->DressText->text);
    if (panel->ShirtPanelGO->activeInHierarchy()) shirtLabels.insert(panel->ShirtText->text);
    if (panel->PantPanelGO->activeInHierarchy()) pantLabels.insert(panel->PantText->text);
    if (panel->TobbinShirtC->activeInHierarchy()) shirts.insert("ShirtC");
    if (panel->TobbinShirtA->activeInHierarchy()) shirts.insert("ShirtA");
    if (panel->TobbinShirtB->activeInHierarchy()) shirts.insert("ShirtB");
    for (auto* p : {&panel->TobbinPantA, &panel->TobbinPantB, &panel->TobbinPantC, &panel->TobbinPantD})
      if ((*p)->activeInHierarchy()) pants.insert((*p)->name());
    if (!panel->TobbinHatGO->activeSelf()) hatOff = true;
    if (hatOff && panel->TobbinHatGO->activeSelf()) hatBackOn = true;
    if (i == 60 * 7) shoot("custom");
  }
  EXPECT_EQ(dresses.size(), 4u);
  EXPECT_EQ(shirts.size(), 3u);
  EXPECT_EQ(pants.size(), 4u);
  EXPECT_TRUE(hatOff && hatBackOn) << "the hat toggle went off and on";
  // One word for each choice the arrows reached, and none of them an id.
  EXPECT_EQ(dressLabels.size(), 4u);
  EXPECT_EQ(shirtLabels.size(), 4u);
  EXPECT_EQ(pantLabels.size(), 5u);
  std::set<std::string> ids;
  using P = kit::TobbinUIManager;
  for (int v = 0; v < static_cast<int>(P::DressType::Count); ++v) ids.insert(std::string(P::NameOf(P::DressType(v))));
  for (int v = 0; v < static_cast<int>(P::ShirtType::Count); ++v) ids.insert(std::string(P::NameOf(P::ShirtType(v))));
  for (int v = 0; v < static_cast<int>(P::PantType::Count); ++v) ids.insert(std::string(P::NameOf(P::PantType(v))));
  for (const auto* labels : {&dressLabels, &shirtLabels, &pantLabels})
    for (const std::string& label : *labels) {
      EXPECT_FALSE(ids.count(label)) << "\"" << label << "\" is an id, not a word for players";
      EXPECT_FALSE(label.empty());
    }
  shoot("end");
}

}  // namespace
