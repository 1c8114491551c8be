// Slip Away tests. The three showcase scenes as the program loads them, with every component
// type, played by the showcase pilot through the real input path: the timed tap grades taps of
// every colour, in players' words; as drawn, its wheel reads whole around the arrow and the hub
// and the arrow stands on the colour it grades; the tap-fast gauge fills past half and drains
// between bursts; the costume panel dresses Tobbin in every dress, shirt and pants and flips the
// toggles both ways, every label on the way a word for players, never an enumeration's name. In
// each scene Tobbin stands whole on the screen, under the title and clear of the scene's own
// widgets. Each scene loads without a warning and is drawn offscreen with content; with
// SLIPAWAY_SHOWCASE_SHOTS set to a folder, the frames are written there as PNG files to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/components.h"
#include "app/showcase_pilot.h"
#include "kit/costume/tobbin_ui_manager.h"
#include "kit/sequences/showcase.h"
#include "platform/core/random.h"
#include "platform/render/components.h"
#include "platform/render/renderer.h"
#include "platform/scene/scene_node.h"
#include "platform/window/window.h"
#include "tests/support/engine_fixture.h"

namespace {

class Showcase : public ::testing::Test {
 public:
  // Opens the scene on a phone's screen of that size (pixels), played by the pilot or by nobody.
  void open(const std::string& scene, bool piloted = true, platform::Vec2 screenSize = {540, 960}) {
    engine = std::make_unique<platform::Engine>();
    app::registerGameComponents(engine->registry());
    ASSERT_FALSE(engine->scenes().loadBuildList(engine->assetsRoot() / "build.json"));
    auto list = engine->scenes().buildList();
    for (const char* s : {"Showcase_TimedTap", "Showcase_TapFast", "Showcase_Costume"})
      if (engine->scenes().buildIndexOf(s) < 0) list.push_back(s);
    engine->scenes().setBuildList(list);
    platform::WindowOptions options;
    options.offscreen = true;
    options.width = static_cast<int>(screenSize.x);
    options.height = static_cast<int>(screenSize.y);
    if (auto error = window.open(options)) GTEST_SKIP() << "no offscreen GL here: " << *error;
    ASSERT_FALSE(engine->system<platform::Renderer>().attach(&window));
    platform::Input::setScreen(window.size(), window.dpi());
    platform::Input::setSource(piloted ? std::make_shared<app::ShowcasePilot>() : nullptr);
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
  // The result and the tally speak in grades, never in the colours' names.
  const C last = kit::TimedTapSequence::Instance()->tapedColor;
  EXPECT_EQ(show->resultText->text, kit::TimedTapShowcase::ResultLine(last));
  EXPECT_TRUE(show->resultText->node().activeInHierarchy());
  const std::string tally = show->tallyText->text;
  for (C c : {C::Red, C::Orange, C::Yellow, C::LightGreen, C::Green}) {
    const std::string word(kit::TimedTapShowcase::WordOf(c));
    EXPECT_EQ(tally.find(kit::TimedTapSequence::NameOf(c)), std::string::npos) << tally;
    EXPECT_NE(show->resultText->text.find(kit::TimedTapSequence::NameOf(c)), 0u);
    EXPECT_NE(tally.find(word + " " + std::to_string(show->Count(c))), std::string::npos) << tally;
  }
}

// A box on the screen, in pixels from the bottom-left corner.
struct ScreenBox {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  void add(float x, float y) { x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y); }
  bool overlaps(const ScreenBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  std::string text() const {
    char out[80];
    std::snprintf(out, sizeof out, "x %.0f..%.0f, y %.0f..%.0f", x0, x1, y0, y1);
    return out;
  }
};

// Where the main camera shows everything drawn of a model (bounds carried to the screen).
ScreenBox onScreen(const platform::SceneNode& model) {
  ScreenBox box;
  const platform::Camera* camera = platform::Camera::main();
  if (!camera) return box;
  for (const platform::MeshRenderer* m : model.getComponentsInChildren<platform::MeshRenderer>()) {
    if (!m->enabled()) continue;
    const platform::Bounds b = m->worldBounds();
    for (int corner = 0; corner < 8; ++corner) {
      const platform::Vec3 p(corner & 1 ? b.max().x : b.min().x, corner & 2 ? b.max().y : b.min().y,
                             corner & 4 ? b.max().z : b.min().z);
      const platform::Vec3 s = camera->worldToScreenPoint(p);
      box.add(s.x, s.y);
    }
  }
  return box;
}

ScreenBox onScreen(const platform::UiRect& rect) {
  ScreenBox box;
  platform::Vec3 corners[4];
  rect.worldCorners(corners);
  for (const platform::Vec3& c : corners) box.add(c.x, c.y);
  return box;
}

// A showcase, the moments (seconds from its start) to look at it, and the widgets (from its
// canvas's Root) that Tobbin must keep out of.
struct Framing {
  const char* scene;
  std::vector<float> moments;
  std::vector<const char*> clearOf;
};
const Framing kFramings[] = {
    // Before the first round, then halfway through it, through its own camera.
    {"Showcase_TapFast", {0.5f, 4.0f}, {"Subtitle", "Percent", "TapFast/Gauge", "TapFast/HandGroup", "Hint"}},
    // While the first result shows, and while the arrow swings again.
    {"Showcase_TimedTap", {2.5f, 6.0f}, {"Subtitle", "Result", "Gauge", "Hint"}},
    // In a dress, then with the shirt and pants rows open.
    {"Showcase_Costume", {2.0f, 7.0f},
     {"Subtitle", "DressRow", "ShirtRow", "PantRow", "HatToggle", "WatchToggle", "ShoesToggle"}},
};
// Phones of the usual shapes: 16:9 and the taller 19.5:9.
const platform::Vec2 kPhones[] = {{540, 960}, {540, 1170}};

class ShowcaseFraming : public Showcase,
                        public ::testing::WithParamInterface<std::tuple<Framing, platform::Vec2>> {};

TEST_P(ShowcaseFraming, TobbinStandsWholeUnderTheTitleAndClearOfTheScenesWidgets) {
  const auto& [framing, phone] = GetParam();
  open(framing.scene, true, phone);
  const platform::Scene* scene = engine->scenes().activeScene();
  ASSERT_TRUE(scene);
  const platform::SceneNode* tobbin = scene->find("Tobbin");
  const platform::SceneNode* root = scene->find("UI/Root");
  ASSERT_TRUE(tobbin && root);
  float now = 0;
  for (float at : framing.moments) {
    run(at - now);
    now = at;
    const platform::Vec2 screen = platform::Input::screenSize();
    shoot(std::to_string(static_cast<int>(screen.x)) + "x" + std::to_string(static_cast<int>(screen.y)) + "_" +
          std::to_string(static_cast<int>(at * 10)));
    const ScreenBox him = onScreen(*tobbin);
    const std::string where = "at " + std::to_string(at) + " s: Tobbin " + him.text();
    EXPECT_TRUE(him.x0 >= 0 && him.x1 <= screen.x && him.y0 >= 0 && him.y1 <= screen.y)
        << where << " is cut by the screen";
    EXPECT_GT(him.y1 - him.y0, screen.y * 0.25f) << where << " is too small to see";
    for (const char* path : framing.clearOf) {
      const platform::SceneNode* widget = root->find(path);
      ASSERT_TRUE(widget) << "no " << path;
      if (!widget->activeInHierarchy()) continue;  // not drawn (nor laid out) now
      const auto* rect = widget->getComponent<platform::UiRect>();
      ASSERT_TRUE(rect) << path;
      EXPECT_FALSE(him.overlaps(onScreen(*rect))) << where << " meets " << path << " at " << onScreen(*rect).text();
    }
  }
}

std::string framingName(const ::testing::TestParamInfo<ShowcaseFraming::ParamType>& info) {
  const Framing& framing = std::get<0>(info.param);
  const platform::Vec2 phone = std::get<1>(info.param);
  return std::string(framing.scene).substr(std::string("Showcase_").size()) + "_" +
         std::to_string(static_cast<int>(phone.x)) + "x" + std::to_string(static_cast<int>(phone.y));
}

INSTANTIATE_TEST_SUITE_P(Phones, ShowcaseFraming,
                         ::testing::Combine(::testing::ValuesIn(kFramings), ::testing::ValuesIn(kPhones)),
                         framingName);

// The colour drawn at a point of the wheel, given in the wheel's own space by its angle on the
// 0..90 scale and its distance from the centre as a fraction of the wheel's radius.
platform::Rgba wheelPixel(const platform::FrameCapture& f, const platform::UiImage& wheel, float angle, float radius) {
  const float r = radius * wheel.rect().size().x * 0.5f, a = angle * platform::kDegToRad;
  const platform::Vec3 p = wheel.node().transformPoint(platform::Vec3(r * std::sin(a), r * std::cos(a), 0));
  return f.pixel(static_cast<int>(std::lround(p.x)), f.height - 1 - static_cast<int>(std::lround(p.y)));
}

bool near(const platform::Rgba& a, const platform::Rgba& b) {
  return std::abs(a.r - b.r) < 0.12f && std::abs(a.g - b.g) < 0.12f && std::abs(a.b - b.b) < 0.12f;
}

std::string describe(const platform::Rgba& c) {
  char out[48];
  std::snprintf(out, sizeof out, "(%.2f, %.2f, %.2f)", c.r, c.g, c.b);
  return out;
}

TEST_F(Showcase, TheTimedTapWheelReadsWholeAndItsArrowStandsOnTheColourItGrades) {
  open("Showcase_TimedTap", false);  // nobody taps: the arrow swings on
  auto* ui = kit::TimedTapSequenceUI::Instance();
  ASSERT_TRUE(ui && ui->img_circle.get());
  const platform::UiImage& wheel = *ui->img_circle;
  // Each band's colour as the scene paints it, from the 0 end of the scale to the 90 end.
  using C = kit::TimedTapSequence::TimedTapColors;
  auto colourOf = [&](C grade) {
    // A band fills the scale from 0 up to its far end: its own colour shows just short of it.
    for (std::size_t i = 0; i < wheel.node().childCount(); ++i) {
      const platform::SceneNode* band = wheel.node().child(i);
      const auto* image = band->getComponent<platform::UiImage>();
      if (image && band->name().starts_with("Band") &&
          kit::TimedTapSequence::GradeOf(image->fillAmount * 360 - 5) == grade)
        return image->color;
    }
    ADD_FAILURE() << "no band painted for " << kit::TimedTapSequence::NameOf(grade);
    return platform::Rgba::clear();
  };
  run(0.8f + ui->displayDuration + 0.2f);  // the first start and the grow-in
  std::set<int> gradesUnderTheArrow;
  for (int shot = 0; shot < 12; ++shot) {
    run(0.37f);
    const platform::FrameCapture f = engine->system<platform::Renderer>().capture();
    ASSERT_GT(f.width, 0);
    const float arrow = ui->CurrentAngle();
    // Every band shows from near the hub to the rim, except where the arrow lies: closer to its
    // line than the head's half width (in the wheel's units).
    const float wheelRadius = wheel.rect().size().x * 0.5f;
    for (float angle = 5; angle < 90; angle += 10)
      for (float radius : {0.3f, 0.55f, 0.8f, 0.97f}) {
        if (radius * wheelRadius * std::sin(std::abs(angle - arrow) * platform::kDegToRad) < 75) continue;
        const platform::Rgba seen = wheelPixel(f, wheel, angle, radius);
        EXPECT_TRUE(near(seen, colourOf(kit::TimedTapSequence::GradeOf(angle))))
            << "at " << angle << " degrees, " << radius << " of the radius: " << describe(seen)
            << " with the arrow at " << arrow;
      }
    // Past the arrow's head, on the rim, is the colour a tap now would get (away from a border).
    const float border = std::fmod(arrow, 10.0f);
    if (border > 1.5f && border < 8.5f) {
      const C grade = kit::TimedTapSequence::GradeOf(arrow);
      const platform::Rgba seen = wheelPixel(f, wheel, arrow, 0.97f);
      EXPECT_TRUE(near(seen, colourOf(grade)))
          << "the arrow at " << arrow << " grades " << kit::TimedTapSequence::NameOf(grade) << " but stands on "
          << describe(seen);
      gradesUnderTheArrow.insert(static_cast<int>(grade));
    }
    // The arrow's head and the hub's pin show white, the hub dark around the pin.
    EXPECT_TRUE(near(wheelPixel(f, wheel, arrow, 0.76f), platform::Rgba::white())) << "the arrow at " << arrow;
    EXPECT_TRUE(near(wheelPixel(f, wheel, 0, 0), platform::Rgba::white())) << "the pin";
    EXPECT_LT(wheelPixel(f, wheel, 180, 0.15f).g, 0.3f) << "the hub";
  }
  EXPECT_GE(gradesUnderTheArrow.size(), 3u) << "the arrow swept the wheel";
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
