// Slip Away tests. The costume panel: the arrows step and stop at both ends (no wrap), in both
// directions; Custom opens the shirt and pants rows and its choices come back after another
// dress; the labels read the scene's words for each choice, or the enumeration's names where
// the scene gives none; the toggles put accessories on and off.
#include "kit/costume/tobbin_ui_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/costume/register.h"
#include "platform/scene/scene_node.h"
#include "platform/ui/register.h"
#include "tests/support/engine_fixture.h"

namespace {

using Panel = kit::TobbinUIManager;

// Each test gets a panel wired by hand to a model with named garment nodes and to a canvas with
// the controls. The tests drive it through button and toggle events, then read back which nodes
// are active and what the labels say, so they rest on what a player would see and not on the
// panel's inner state.
class Costume : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerUiComponents(r);
    kit::registerCostumeComponents(r);
  }
  // The names given here must match the list in worn(), which looks the garments up by name under
  // the same model.
  platform::SceneNode& garment(const char* name) { return model->createChild(name); }
  // Buttons sit directly on the canvas, so the shirt and pants arrows are not children of the rows
  // that the panel hides.
  platform::UiButton& button(const char* name) { return canvas->createChild(name).addComponent<platform::UiButton>(); }
  // The parent is passed in because the shirt and pants labels live inside their rows, while the
  // dress label stays on the canvas.
  platform::UiText& text(platform::SceneNode& parent, const char* name) {
    return parent.createChild(name).addComponent<platform::UiText>();
  }

  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Costume");
    model = &engine().createNode("Tobbin");
    canvas = &engine().createNode("Canvas");
    canvas->addComponent<platform::Canvas>();
    auto& n = engine().createNode("Panel");
    panel = &n.addComponent<Panel>();
    panel->TobbinHatGO = &garment("Hat");
    panel->TobbinShoesGO = &garment("Shoes");
    panel->TobbinWatchGO = &garment("Watch");
    panel->TobbinDressA = &garment("DressA");
    panel->TobbinDressB = &garment("DressB");
    panel->TobbinShirtA = &garment("ShirtA");
    panel->TobbinShirtB = &garment("ShirtB");
    panel->TobbinShirtC = &garment("ShirtC");
    panel->TobbinPantA = &garment("PantA");
    panel->TobbinPantB = &garment("PantB");
    panel->TobbinPantC = &garment("PantC");
    panel->TobbinPantD = &garment("PantD");
    auto& shirtRow = canvas->createChild("ShirtRow");
    auto& pantRow = canvas->createChild("PantRow");
    panel->ShirtPanelGO = &shirtRow;
    panel->PantPanelGO = &pantRow;
    panel->DressText = &text(*canvas, "DressText");
    panel->ShirtText = &text(shirtRow, "ShirtText");
    panel->PantText = &text(pantRow, "PantText");
    panel->DressLeftBtn = &button("DressLeft");
    panel->DressRightBtn = &button("DressRight");
    panel->ShirtLeftBtn = &button("ShirtLeft");
    panel->ShirtRightBtn = &button("ShirtRight");
    panel->PantLeftBtn = &button("PantLeft");
    panel->PantRightBtn = &button("PantRight");
    // The loop goes over the addresses of the panel's fields, so each assignment fills the panel
    // itself. The three nodes share one name and are told apart only by those fields.
    for (auto* t : {&panel->HatToggle, &panel->WatchToggle, &panel->ShoesToggle})
      *t = &canvas->createChild("Toggle").addComponent<platform::UiToggle>();
    // The frame comes last: the panel needs every reference above in place before it can hide the
    // rows and write its labels.
    step();
  }

  // Raises the event directly, with no pointer and no frame stepped, so the checks after a click
  // see only what the handlers did at once.
  void click(platform::Ref<platform::UiButton>& b, int times = 1) {
    for (int i = 0; i < times; ++i) b->onClick.raise();
  }
  // The garments worn now, in a fixed order.
  std::string worn() const {
    // Names are joined by one space, as in "ShirtB PantD", and nothing worn gives an empty string.
    // Hat, shoes and watch are left out, so accessories never affect these comparisons.
    std::string out;
    for (const char* name : {"DressA", "DressB", "ShirtA", "ShirtB", "ShirtC", "PantA", "PantB", "PantC", "PantD"})
      if (model->find(name)->activeSelf()) out += std::string(out.empty() ? "" : " ") + name;
    return out;
  }
  // False also when just one row is open, which is why the tests that expect hidden rows at the
  // start check each row by itself.
  bool rows() const { return panel->ShirtPanelGO->activeSelf() && panel->PantPanelGO->activeSelf(); }

  // These point at objects the engine holds. After the panel is destroyed in the last test, only
  // the model may still be used.
  platform::SceneNode* model = nullptr;
  platform::SceneNode* canvas = nullptr;
  Panel* panel = nullptr;
};

TEST_F(Costume, AtStartNothingIsWornAndTheRowsAreHidden) {
  // The garments are created the same way as the hat, which is still active below, so an empty
  // result means the panel took them off.
  EXPECT_EQ(worn(), "");
  EXPECT_FALSE(panel->ShirtPanelGO->activeSelf());
  EXPECT_FALSE(panel->PantPanelGO->activeSelf());
  EXPECT_EQ(panel->DressText->text, "None");
  EXPECT_TRUE(panel->TobbinHatGO->activeSelf()) << "accessories keep the scene's state until a toggle changes";
}

TEST_F(Costume, TheDressArrowsStepAndStopAtBothEnds) {
  // The steps are cumulative: each starts from the choice the previous one left. In the last,
  // three presses from DressA reach None with the first, and the other two must change nothing.
  const struct {
    bool right;
    int times;
    const char* label;
    const char* worn;
    bool rows;
  } steps[] = {
      {false, 1, "None", "", false},          // left at None stays None
      {true, 1, "DressA", "DressA", false},
      {true, 1, "DressB", "DressB", false},
      {true, 1, "Custom", "", true},          // the rows open, no garment yet
      {true, 1, "Custom", "", true},          // the fourth press stops at Custom
      {false, 1, "DressB", "DressB", false},  // and back the other way
      {false, 1, "DressA", "DressA", false},
      {false, 3, "None", "", false},
  };
  for (const auto& s : steps) {
    click(s.right ? panel->DressRightBtn : panel->DressLeftBtn, s.times);
    EXPECT_EQ(panel->DressText->text, s.label);
    EXPECT_EQ(worn(), s.worn) << "after " << s.label;
    EXPECT_EQ(rows(), s.rows) << "after " << s.label;
  }
}

TEST_F(Costume, ShirtsAndPantsCycleBothWaysUnderCustomAndComeBackAfterAnotherDress) {
  // Three presses from None pass DressA and DressB and land on Custom.
  click(panel->DressRightBtn, 3);
  // The repeated last name is the press past the end. Pants are still None here, so worn() must
  // equal the shirt alone, which also proves the previous shirt came off.
  const char* shirts[] = {"ShirtA", "ShirtB", "ShirtC", "ShirtC"};
  for (const char* s : shirts) {
    click(panel->ShirtRightBtn);
    EXPECT_EQ(panel->ShirtText->text, s);
    EXPECT_EQ(worn(), s);
  }
  const char* pantsUp[] = {"PantA", "PantB", "PantC", "PantD", "PantD"};
  for (const char* p : pantsUp) {
    click(panel->PantRightBtn);
    EXPECT_EQ(panel->PantText->text, p);
    EXPECT_EQ(worn(), std::string("ShirtC ") + p);
  }
  const char* pantsDown[] = {"PantC", "PantB", "PantA", "None", "None"};
  for (const char* p : pantsDown) {
    click(panel->PantLeftBtn);
    EXPECT_EQ(panel->PantText->text, p);
  }
  EXPECT_EQ(worn(), "ShirtC");
  // One press back from ShirtC gives ShirtB, and four from None give PantD.
  click(panel->ShirtLeftBtn);
  click(panel->PantRightBtn, 4);
  EXPECT_EQ(worn(), "ShirtB PantD");

  click(panel->DressLeftBtn, 2);  // DressA
  EXPECT_EQ(worn(), "DressA") << "only the dress is worn";
  EXPECT_FALSE(panel->ShirtPanelGO->activeSelf());
  EXPECT_EQ(panel->ShirtText->text, "ShirtB") << "the choice is kept, only hidden";
  click(panel->ShirtRightBtn);  // a hidden row's arrow still steps the kept choice
  // From DressA, two presses pass DressB and reach Custom, where the shirt is now ShirtC because
  // of the press made while the row was hidden.
  click(panel->DressRightBtn, 2);
  EXPECT_EQ(worn(), "ShirtC PantD") << "Custom brings the kept choices back";
}

TEST_F(Costume, TheLabelsSayTheScenesWordsAndOnlyAnUnnamedChoiceFallsBackToItsName) {
  // The lists are read when the labels are next written: the first arrow press below.
  panel->dressNames = {"NO DRESS", "PINK DRESS", "", "MIX & MATCH"};  // DressB left unnamed
  panel->shirtNames = {"NO SHIRT", "BLUE TEE"};                         // too short for B and C
  // Entries are matched by position, with None at 0, so PantD reads entry 4 and the sixth has no
  // choice to belong to.
  panel->pantNames = {"NO PANTS", "NAVY JEANS", "KHAKI TROUSERS", "RED SHORTS", "BLACK JEANS", "EXTRA"};
  // Pointers to members let one table name both the arrow to press and the label to read, across
  // all three rows.
  const struct {
    platform::Ref<platform::UiButton> Panel::*arrow;
    int times;
    platform::Ref<platform::UiText> Panel::*label;
    const char* says;
  } steps[] = {
      {&Panel::DressLeftBtn, 1, &Panel::DressText, "NO DRESS"},  // a press at None rewrites it
      {&Panel::DressRightBtn, 1, &Panel::DressText, "PINK DRESS"},
      {&Panel::DressRightBtn, 1, &Panel::DressText, "DressB"},   // an empty entry
      {&Panel::DressRightBtn, 1, &Panel::DressText, "MIX & MATCH"},
      {&Panel::ShirtLeftBtn, 1, &Panel::ShirtText, "NO SHIRT"},
      {&Panel::ShirtRightBtn, 1, &Panel::ShirtText, "BLUE TEE"},
      {&Panel::ShirtRightBtn, 2, &Panel::ShirtText, "ShirtC"},   // past the list's end
      {&Panel::PantRightBtn, 9, &Panel::PantText, "BLACK JEANS"}, // the list's extra entry is never reached
      {&Panel::PantLeftBtn, 2, &Panel::PantText, "KHAKI TROUSERS"},
  };
  // Choices carry over between steps: nine presses stop at PantD, and two back from there give
  // PantB, entry 2.
  for (const auto& s : steps) {
    click(panel->*s.arrow, s.times);
    EXPECT_EQ((panel->*s.label)->text, s.says);
  }
  EXPECT_EQ(panel->DressText->text, "MIX & MATCH") << "each row writes its own label";
  EXPECT_EQ(panel->LabelOf(Panel::ShirtType::ShirtA), "BLUE TEE");
  EXPECT_EQ(Panel::NameOf(Panel::ShirtType::ShirtA), "ShirtA") << "the enumeration's names stay as they are";
}

TEST_F(Costume, TogglesPutTheAccessoriesOnAndOff) {
  panel->HatToggle->setIsOn(false);
  panel->WatchToggle->setIsOn(false);
  EXPECT_FALSE(panel->TobbinHatGO->activeSelf());
  EXPECT_FALSE(panel->TobbinWatchGO->activeSelf());
  EXPECT_TRUE(panel->TobbinShoesGO->activeSelf());
  panel->ShoesToggle->setIsOn(false);
  EXPECT_FALSE(panel->TobbinShoesGO->activeSelf());
  panel->HatToggle->setIsOn(true);
  EXPECT_TRUE(panel->TobbinHatGO->activeSelf());
  EXPECT_FALSE(panel->TobbinWatchGO->activeSelf()) << "each toggle answers for its own accessory";
}

TEST_F(Costume, ThePanelLetsGoOfItsControlsWhenDestroyed) {
  // The references are copied first, because the panel's own fields cannot be read once it is
  // gone.
  platform::Ref<platform::UiButton> right = panel->DressRightBtn;
  platform::Ref<platform::UiToggle> hat = panel->HatToggle;
  platform::Component::destroy(*panel);
  step();
  click(right);  // dangling subscriptions would reach a dead panel here
  hat->setIsOn(false);
  // A subscription still alive would have put DressA on and taken the hat off, so both checks
  // would notice it.
  EXPECT_EQ(worn(), "");
  EXPECT_TRUE(model->find("Hat")->activeSelf());
}

}  // namespace
