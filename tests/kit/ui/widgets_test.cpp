// Slip Away tests. Buttons, the UI recipes, the HUD's end score and the coin cloud, and the
// texts the screens build (ordinals, multipliers).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/audio/audio.h"

#include "kit/ui/screens.h"
#include "kit/ui/ui_utils.h"
#include "tests/kit/ui/screens_fixture.h"

namespace screens_test {
namespace {

using platform::HapticType;

// A press and a release raise one click with a light haptic each; the spring back is over 0.1 s
// of real time after the release, also at a time scale of 0. With scaleParent the parent shrinks.
TEST_F(ScreensTest, AButtonClicksOnceWithTwoHapticsAndSpringsBackInRealTime) {
  for (bool scaleParent : {false, true}) {
    SCOPED_TRACE(scaleParent ? "the parent scales" : "the button scales");
    load();
    platform::SceneNode& holder = node("UI").createChild("Holder");
    holder.addComponent<platform::UiRect>();
    platform::SceneNode& at = holder.createChild("Button");
    at.addComponent<platform::UiRect>();
    auto& button = at.addComponent<kit::UIButton>();
    button.scaleParent = scaleParent;
    step();
    int clicks = 0;
    button.OnClick.subscribe([&] { ++clicks; });
    platform::Haptics::clearRecord();
    platform::Time::setTimeScale(0);
    button.onPointerDown({});
    step(3);
    platform::SceneNode& scaled = scaleParent ? holder : at;
    platform::SceneNode& still = scaleParent ? at : holder;
    EXPECT_LT(scaled.localScale().x, 0.95f) << "shrinks while pressed";
    button.onPointerUp({});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(platform::Haptics::played(),
              (std::vector<HapticType>{HapticType::LightImpact, HapticType::LightImpact}));
    stepSeconds(0.1f);
    EXPECT_NEAR(scaled.localScale().x, 1.0f, 1e-4f);
    EXPECT_NEAR(scaled.localScale().y, 1.0f, 1e-4f);
    EXPECT_EQ(still.localScale(), platform::Vec3(1));
    platform::Time::setTimeScale(1);
  }
}

TEST(RankText, EnglishOrdinalsForEveryRank) {
  struct Case {
    int rank;
    const char* text;
  } cases[] = {{1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},     {11, "11th"},
               {12, "12th"},   {13, "13th"},   {21, "21st"},   {22, "22nd"},   {23, "23rd"},
               {31, "31st"},   {32, "32nd"},   {33, "33rd"},   {101, "101st"}, {111, "111th"},
               {112, "112th"}, {113, "113th"}, {1002, "1002nd"}, {0, "0th"},   {-1, "-1th"}};
  for (const Case& c : cases) EXPECT_EQ(kit::RankText(c.rank), c.text) << c.rank;
}

TEST(MultiplierText, XAndTheShortestDecimal) {
  struct Case {
    float multiplier;
    const char* text;
  } cases[] = {{2, "x2"}, {1.5f, "x1.5"}, {0.25f, "x0.25"}, {1.1f, "x1.1"}, {10, "x10"}, {3.75f, "x3.75"}};
  for (const Case& c : cases) EXPECT_EQ(kit::MultiplierText(c.multiplier), c.text);
}

TEST(PulseLoops, TheNearestWholeNumberOfBumpsHalvesToEven) {
  struct Case {
    float duration, frequency;
    int loops;
  } cases[] = {{0.5f, 0.1f, 5}, {1, 0.1f, 10}, {2.5f, 1, 2}, {3.5f, 1, 4}, {0, 0.1f, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(kit::UIUtils::PulseLoops(c.duration, c.frequency), c.loops) << c.duration;
}

// The count-up shows rising whole numbers, ends on the end value, calls back one frame after it
// first showed, and a duration of 0 shows the end at once.
// The pop-in recipes: each starts its node at scale 0 and alpha 0 and ends at 1 after its
// duration, on its own clock: the real-time ones also while the game is paused (time scale 0),
// the game-time ones only as game time runs.
TEST_F(ScreensTest, ThePopInRecipesTakeTheirDurationOnTheirOwnClock) {
  using platform::SceneNode;
  struct Case {
    const char* name;
    float duration;
    bool realTime;
    std::function<void(SceneNode&)> make;
    std::function<void(SceneNode&)> start;
    std::function<float(SceneNode&)> alpha;
  };
  auto textAlpha = [](SceneNode& n) { return n.getComponent<platform::UiText>()->alpha(); };
  auto imageAlpha = [](SceneNode& n) { return n.getComponent<platform::UiImage>()->alpha(); };
  auto withText = [](SceneNode& n) { n.addComponent<platform::UiText>(); };
  auto withImage = [](SceneNode& n) { n.addComponent<platform::UiImage>(); };
  const Case cases[] = {
      {"text with bump", 0.3f, true, withText,
       [](SceneNode& n) { kit::UIUtils::DisplayTextWithBump(*n.getComponent<platform::UiText>(), 1.5f); }, textAlpha},
      {"text with bump and callback", 0.25f, true, withText,
       [](SceneNode& n) { kit::UIUtils::DisplayTextWithBump(*n.getComponent<platform::UiText>(), [] {}, 1.5f); },
       textAlpha},
      {"button", 0.25f, false,
       [](SceneNode& n) {
         n.addComponent<platform::UiImage>();
         n.addComponent<kit::UIButton>();
       },
       [](SceneNode& n) { kit::UIUtils::DisplayButton(*n.getComponent<kit::UIButton>()); }, imageAlpha},
      {"image", 0.25f, false, withImage,
       [](SceneNode& n) { kit::UIUtils::DisplayImage(*n.getComponent<platform::UiImage>(), 1.5f); }, imageAlpha},
      {"canvas group", 0.25f, true, [](SceneNode& n) { n.addComponent<platform::CanvasGroup>(); },
       [](SceneNode& n) { kit::UIUtils::DisplayCanvasGroup(*n.getComponent<platform::CanvasGroup>(), 1.5f); },
       [](SceneNode& n) { return n.getComponent<platform::CanvasGroup>()->alpha; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load();
    SceneNode& n = node("UI").createChild(c.name);
    n.addComponent<platform::UiRect>();
    c.make(n);
    step();
    const int frames = static_cast<int>(std::lround(c.duration / testing_support::kFrame));
    auto at = [&](float scale, float alpha) {
      EXPECT_FLOAT_EQ(n.localScale().x, scale);
      EXPECT_FLOAT_EQ(c.alpha(n), alpha);
    };
    platform::Time::setTimeScale(0);
    c.start(n);
    at(0, 0);
    step(frames - 2);
    if (c.realTime) {
      EXPECT_GT(c.alpha(n), 0);
      EXPECT_LT(c.alpha(n), 1) << "not before its duration";
      step(3);
      at(1, 1);
      platform::Time::setTimeScale(1);
      continue;
    }
    at(0, 0);  // game time stands still
    platform::Time::setTimeScale(1);
    step(frames - 2);
    EXPECT_GT(c.alpha(n), 0);
    EXPECT_LT(c.alpha(n), 1) << "not before its duration";
    step(3);
    at(1, 1);
  }
}

TEST_F(ScreensTest, ACountUpRisesToItsEndAndCallsBackTheFrameAfter) {
  struct Case {
    float duration, from, to;
  } cases[] = {{1, 0, 100}, {0, 5, 42}, {0.5f, 120, 46}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    load();
    auto& text = *node("UI/Screens/Start/Logo").getComponent<platform::UiText>();
    // Run on a component's real-time delayed calls, as the screens run it.
    struct Host : platform::Component {
      void run(const kit::UIUtils::Routine& r) {
        r([this](float s, std::function<void()> next) { delayedCallRealtime(s, std::move(next)); });
      }
    };
    auto& h = engine().createNode("Host").addComponent<Host>();
    text.setText("");
    bool calledReal = false;
    h.run(kit::UIUtils::ChangeTextValueOverTimeWithBump(text, c.duration, c.to, c.from, 1.2f, 0.1f,
                                                        [&] { calledReal = true; }, 0, "+"));
    std::vector<int> shown;
    int framesAfterEnd = -1;
    for (int frame = 0; frame < 200 && !calledReal; ++frame) {
      shown.push_back(std::stoi(text.text.substr(1)));
      if (framesAfterEnd >= 0) ++framesAfterEnd;
      if (framesAfterEnd < 0 && shown.back() == static_cast<int>(c.to)) framesAfterEnd = 0;
      step();
    }
    ASSERT_TRUE(calledReal);
    EXPECT_EQ(text.text.front(), '+');
    EXPECT_EQ(shown.back(), static_cast<int>(c.to));
    EXPECT_EQ(framesAfterEnd, 0) << "the callback comes in the frame after the end value showed";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [&](int a, int b) {
      return c.to >= c.from ? a < b : a > b;
    }));
  }
}

// A multiplier of 2 with a score of 37: the label reads x2 and rises in, the end score counts
// from 37 to 74 once the label has gone; with 1 no label shows and the score does not count.
TEST_F(ScreensTest, TheEndScoreShowsTheMultiplierAndCountsUpOnlyAboveOne) {
  struct Case {
    float multiplier;
    int before, after;
    bool label;
  } cases[] = {{2, 37, 74, true}, {1, 37, 37, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiplier);
    load();
    tap({270, 480});
    stepSeconds(0.5f);
    auto& cloud = *node("UI/Screens/HUD/CoinCloud").getComponent<kit::EndScoreCoinCloudSequence>();
    int carried = -1;
    float startedAt = -1;
    cloud.OnSequenceStopped.subscribe([&] { carried = cloud.CurrencyWon(); });
    const float t0 = platform::Time::realTime();
    ui().GameManager_DisplayEndLevelScore(c.before, c.after, c.multiplier);
    EXPECT_EQ(textAt("UI/Screens/HUD/EndScore/Value"), std::to_string(c.before));
    bool labelSeen = false;
    for (int frame = 0; frame < 60 * 7 && carried < 0; ++frame) {
      step();
      labelSeen = labelSeen || node("UI/Screens/HUD/Multiplier").activeSelf();
      if (startedAt < 0 && cloud.IsSequenceStarted()) startedAt = platform::Time::realTime() - t0;
    }
    EXPECT_EQ(labelSeen, c.label);
    if (c.label) {
      EXPECT_EQ(textAt("UI/Screens/HUD/Multiplier"), "x2");
    }
    EXPECT_EQ(textAt("UI/Screens/HUD/EndScore/Value"), std::to_string(c.after));
    EXPECT_EQ(carried, c.after) << "the cloud carries the coins won";
    // With 1: 0.5 s after the pop; with 2: after the count-up that ends about 4 s in.
    EXPECT_NEAR(startedAt, c.label ? 4.55f : 0.5f, 0.1f);
  }
}

// No coins: the cloud stops during its start. Coins: sprites take the particles' places, fly to
// the coin icon (one light haptic each), and the counter lands on the new total.
TEST_F(ScreensTest, TheCoinCloudFliesItsCoinsAndTheCounterReachesTheNewTotal) {
  load({1, 0, 120, 0, 0});
  tap({270, 480});
  stepSeconds(1);  // the HUD, which carries the cloud, is in
  ASSERT_TRUE(screens().screen_hud->IsShown());
  auto& cloud = *node("UI/Screens/HUD/CoinCloud").getComponent<kit::EndScoreCoinCloudSequence>();
  int stops = 0;
  cloud.OnSequenceStopped.subscribe([&] { ++stops; });
  platform::Haptics::clearRecord();
  const std::uint64_t ticksBefore = platform::Audio::started("Coin");
  cloud.StartSequence(74);
  int most = 0;
  std::vector<int> counts;
  for (int frame = 0; frame < 60 * 3 && stops == 0; ++frame) {
    step();
    most = std::max(most, cloud.CoinsFlying());
    counts.push_back(std::stoi(textAt("UI/Screens/HUD/Currency/Text")));
  }
  ASSERT_EQ(stops, 1);
  EXPECT_GT(most, 10) << "a cloud of coins";
  EXPECT_EQ(cloud.CoinsFlying(), 0) << "every coin has arrived when it stops";
  EXPECT_EQ(std::count(platform::Haptics::played().begin(), platform::Haptics::played().end(),
                       HapticType::LightImpact),
            most + 1)
      << "one a coin, and the completed screen that the stop brings";
  EXPECT_EQ(platform::Audio::started("Coin") - ticksBefore, static_cast<std::uint64_t>(most))
      << "a tick as each coin lands";
  EXPECT_EQ(textAt("UI/Screens/HUD/Currency/Text"), "120");
  const auto counting = std::find_if(counts.begin(), counts.end(), [](int n) { return n != 120; });
  ASSERT_NE(counting, counts.end());
  EXPECT_LE(*counting, 48) << "it counts from 120 - 74";
  // The count-up itself ends on the new total as the last coin lands: in the frame before the
  // stop it is within one frame's counting of it (the stop only lands the last step).
  ASSERT_GE(counts.size(), 2u);
  const int beforeStop = counts[counts.size() - 2];
  const auto countingFrom = static_cast<std::size_t>(counting - counts.begin());
  const auto countingFrames = static_cast<int>(counts.size() - countingFrom);
  const int perFrame = (74 + countingFrames - 1) / countingFrames;
  EXPECT_GE(beforeStop, 120 - perFrame - 1) << "over " << countingFrames << " frames";
  // And nothing counts on after the stop: the counter stays on the total.
  for (int frame = 0; frame < 60 * 2; ++frame) {
    step();
    counts.push_back(std::stoi(textAt("UI/Screens/HUD/Currency/Text")));
  }
  EXPECT_TRUE(std::is_sorted(counts.begin() + static_cast<long>(countingFrom), counts.end()));
  EXPECT_EQ(counts.back(), 120);

  // No coins: the stop goes out during the start.
  cloud.StartSequence(0);
  EXPECT_EQ(stops, 2);
  EXPECT_FALSE(cloud.IsSequenceStarted());
}

}  // namespace
}  // namespace screens_test
