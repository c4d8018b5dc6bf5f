/*
 * Checks how the quality preset and the renderer speed are chosen, stored and replaced. Each
 * keeper looks at its settings key when it is built, so a test writes the stored value first and
 * then feeds frame times to AfterFrame. These times are invented, which keeps the results
 * independent of the machine running the tests. With nothing stored or otherwise decided, the
 * keeper measures, and what it picks goes into the settings for the next start.
 */
#include "apps/quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::Quality;

// An engine with its settings and a record of what it logs, so that tests can count the lines. The
// sink holds a pointer to this object, so it must stay where it was built and not be copied or
// moved.
struct Kept {
  engine::Engine e;
  std::vector<std::string> errors, infos;
  Kept() {
    e.log().AddSink([this](engine::LogLevel level, std::string_view line) {
      // Debug lines are dropped; a level that is neither Debug nor Error goes to infos, so the
      // checks on the count of infos cover those too.
      if (level != engine::LogLevel::Debug) (level == engine::LogLevel::Error ? errors : infos).emplace_back(line);
    });
  }
  /// Runs frames of the given time until the keeper asks for a change or `frames` have passed.
  std::optional<Quality> Run(app::QualityKeeper& k, int frames, double ms) {
    // Stops at the first change and leaves the remaining frames unrun; a later call goes on with
    // the keeper as it stands.
    for (int i = 0; i < frames; ++i)
      if (auto q = k.AfterFrame(ms)) return q;
    return std::nullopt;
  }
};

TEST(QualityKeeper, StoredOrCommandLinePresetStartsAndNothingIsMeasured) {
  struct Case {
    std::optional<int> stored;
    const char* commandLine;
    Quality starts;
  } cases[] = {
      {0, "", Quality::Low},
      {1, "", Quality::Medium},
      {2, "", Quality::High},
      {2, "low", Quality::Low},
      {std::nullopt, "high", Quality::High},
  };
  for (const Case& c : cases) {
    Kept t;
    if (c.stored) t.e.settings().SetInt(app::kQualityKey, *c.stored);
    app::QualityKeeper k(t.e, c.commandLine);
    EXPECT_EQ(k.current(), c.starts) << c.commandLine;
    EXPECT_FALSE(k.measuring());
    // 80 ms would pick Low if it were measured, since 55 ms already does on a first start.
    EXPECT_FALSE(t.Run(k, 200, 80)) << "slow frames change nothing once a preset is chosen";
    EXPECT_TRUE(t.errors.empty());
    EXPECT_EQ(t.e.settings().HasKey(app::kQualityKey), c.stored.has_value()) << "--quality is for this run only";
  }
}

TEST(QualityKeeper, ABadStoredValueGivesTheDefaultWithOneErrorLine) {
  for (bool text : {false, true}) {
    Kept t;
    if (text)
      t.e.settings().SetString(app::kQualityKey, "ultra");
    else
      t.e.settings().SetInt(app::kQualityKey, 7);
    app::QualityKeeper k(t.e, "");
    EXPECT_EQ(k.current(), app::kDefaultQuality);
    EXPECT_FALSE(k.measuring()) << "a bad value is not a first start";
    // Run before the errors are counted, so a complaint repeated in later frames would show up as
    // a second line.
    t.Run(k, 300, 5);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0], text ? "Kalo_Quality holds \"ultra\", not 0, 1 or 2; using the high quality preset"
                                : "Kalo_Quality holds 7, not 0, 1 or 2; using the high quality preset");
    EXPECT_TRUE(t.e.settings().HasKey(app::kQualityKey)) << "the player's value is left as it was";
  }
}

TEST(QualityKeeper, FirstStartMeasuresMediumThenStoresWhatItPicked) {
  struct Case {
    // The times lie on both sides of the limits without fixing them: High ends somewhere between
    // 12 and 20 ms, Medium between 40 and 55 ms.
    double ms;
    Quality picked;
  } cases[] = {
      {6, Quality::High}, {12, Quality::High}, {20, Quality::Medium}, {40, Quality::Medium}, {55, Quality::Low}};
  for (const Case& c : cases) {
    Kept t;
    app::QualityKeeper k(t.e, "");
    EXPECT_TRUE(k.measuring());
    EXPECT_EQ(k.current(), Quality::Medium);
    // The warm-up frames (shaders, uploads) are slow and left out.
    EXPECT_FALSE(t.Run(k, app::QualityKeeper::kWarmUpFrames, 500));
    std::optional<Quality> change;
    for (int i = 0; i < app::QualityKeeper::kMeasuredFrames; ++i) {
      // One frame in seven takes 300 ms. With 6 ms for the others the mean is about (6 * 6 + 300)
      // / 7 = 48 ms, well past the 20 ms that gives Medium, while the median stays at 6 and gives
      // High.
      change = k.AfterFrame(i % 7 == 0 ? 300 : c.ms);  // a few hiccups do not move the median
      if (i + 1 < app::QualityKeeper::kMeasuredFrames) {
        // The answer may come only with the last measured frame, not from a part of the sample.
        ASSERT_FALSE(change);
      }
    }
    EXPECT_FALSE(k.measuring());
    EXPECT_EQ(k.current(), c.picked) << c.ms;
    // Medium is already in use while measuring, so picking it asks for no change, yet it is stored
    // like the others.
    EXPECT_EQ(change.has_value(), c.picked != Quality::Medium);
    EXPECT_EQ(t.e.settings().GetInt(app::kQualityKey, -1), static_cast<int>(c.picked));
    ASSERT_EQ(t.infos.size(), 1u);
    EXPECT_NE(t.infos[0].find(engine::QualityName(c.picked)), std::string::npos) << t.infos[0];
  }
}

TEST(QualityKeeper, APresetStoredWhileRunningTakesOverWithinASecond) {
  Kept t;
  t.e.settings().SetInt(app::kQualityKey, 1);
  app::QualityKeeper k(t.e, "");
  // Written straight to the settings, without telling the keeper, which has to notice it by
  // polling.
  t.e.settings().SetInt(app::kQualityKey, 0);
  EXPECT_EQ(t.Run(k, app::QualityKeeper::kPollFrames, 16), Quality::Low);
  EXPECT_EQ(k.current(), Quality::Low);
  EXPECT_FALSE(t.Run(k, 300, 16)) << "asked once";
  // Over a --quality of this run too, and a bad value falls back with its one error line.
  app::QualityKeeper forced(t.e, "low");
  // A stored value that was there at the start does not beat the command line; one that changes
  // during the run does. The store held 0 when this keeper was built, so 9 counts as a change.
  t.e.settings().SetInt(app::kQualityKey, 9);
  EXPECT_EQ(t.Run(forced, app::QualityKeeper::kPollFrames, 16), app::kDefaultQuality);
  EXPECT_FALSE(t.Run(forced, 300, 16));
  EXPECT_EQ(t.errors.size(), 1u);
  // A first start's measurement does not overwrite a choice made meanwhile.
  Kept first;
  app::QualityKeeper measuring(first.e, "");
  first.e.settings().SetInt(app::kQualityKey, 2);
  // Measured frames of 60 ms would pick Low and store 0, so the 2 found below shows that the
  // player's choice won.
  first.Run(measuring, 100, 60);
  EXPECT_EQ(first.e.settings().GetInt(app::kQualityKey), 2);
  EXPECT_EQ(measuring.current(), Quality::High);
}

TEST(QualityPresets, NamesNumbersAndWhatEachDecides) {
  for (Quality q : {Quality::Low, Quality::Medium, Quality::High}) {
    EXPECT_EQ(engine::QualityFromName(engine::QualityName(q)), q);
    EXPECT_EQ(engine::QualityFromNumber(static_cast<int>(q)), q);
  }
  EXPECT_FALSE(engine::QualityFromName("HIGH"));
  EXPECT_FALSE(engine::QualityFromNumber(3));
  EXPECT_FALSE(engine::QualityFromNumber(-1));
  engine::RendererSettings base;
  // An arbitrary value that the presets must pass through; it is compared again after WithQuality.
  base.shadowDistance = 55;
  engine::RendererSettings low = engine::WithQuality(base, Quality::Low),
                           high = engine::WithQuality(base, Quality::High);
  EXPECT_LT(low.renderScale, 1);
  EXPECT_FALSE(low.staticShadows);
  EXPECT_TRUE(low.cheapMatte);
  EXPECT_FALSE(low.shadowMap) << "a blob under each car instead";
  EXPECT_TRUE(low.blobShadows);
  EXPECT_TRUE(low.vertexLighting);
  EXPECT_TRUE(low.plainSky);
  EXPECT_TRUE(high.staticShadows);
  EXPECT_FALSE(high.cheapMatte);
  EXPECT_TRUE(high.shadowMap);
  EXPECT_FALSE(high.blobShadows || high.vertexLighting || high.plainSky) << "high keeps its look";
  EXPECT_EQ(high.renderScale, 1);
  EXPECT_EQ(low.shadowDistance, 55) << "what a preset does not decide is kept";
  // Neither value is a usable frame time. NaN compares false with any limit, and 0 would otherwise
  // pass for a very fast frame, so both fall back to Medium.
  EXPECT_EQ(engine::QualityForFrameTime(std::nan("")), Quality::Medium);
  EXPECT_EQ(engine::QualityForFrameTime(0), Quality::Medium);
}

TEST(RendererSpeedKeeper, StoredSoftwareOrMeasuredAndKept) {
  using engine::RendererSpeed;
  struct Case {
    std::optional<int> stored;
    const char* renderer;
    double frameMs;  // of the first frames
    RendererSpeed speed;
    bool measures;
  } cases[] = {
      {0, "Google SwiftShader", 80, RendererSpeed::Normal, false},  // stored wins, even over the name
      {1, "Mali-G52", 10, RendererSpeed::Slow, false},
      {std::nullopt, "llvmpipe (LLVM 15.0.6, 256 bits)", 10, RendererSpeed::Slow, false},
      {std::nullopt, "Adreno (TM) 610", 16.7, RendererSpeed::Normal, true},
      {std::nullopt, "Adreno (TM) 505", 55, RendererSpeed::Slow, true},
  };
  for (const Case& c : cases) {
    Kept t;
    if (c.stored) t.e.settings().SetInt(app::kRendererSpeedKey, *c.stored);
    app::RendererSpeedKeeper k(t.e, c.renderer);
    EXPECT_EQ(k.measuring(), c.measures) << c.renderer;
    // Enough frames to finish a measurement. Where the speed is already settled they must not move
    // it: the first row stays Normal at 80 ms a frame.
    for (int i = 0; i < 100; ++i) k.AfterFrame(c.frameMs);
    EXPECT_FALSE(k.measuring());
    EXPECT_EQ(k.current(), c.speed) << c.renderer;
    EXPECT_EQ(t.e.settings().GetInt(app::kRendererSpeedKey, -1), static_cast<int>(c.speed))
        << "kept for the next start: " << c.renderer;
    EXPECT_TRUE(t.errors.empty());
    // The next start takes what was kept and measures nothing.
    app::RendererSpeedKeeper next(t.e, "Mali-G52");
    // In the llvmpipe row this keeper gets a different renderer name, so its Slow has to come from
    // the settings.
    EXPECT_FALSE(next.measuring());
    EXPECT_EQ(next.current(), c.speed);
  }
}

TEST(RendererSpeedKeeper, ABadStoredValueDrawsAsNormalWithOneErrorLineAndIsLeftAlone) {
  for (bool text : {false, true}) {
    Kept t;
    if (text)
      t.e.settings().SetString(app::kRendererSpeedKey, "fast");
    else
      t.e.settings().SetInt(app::kRendererSpeedKey, 5);
    // This name alone would give Slow, so Normal shows that a bad stored value is not passed over
    // in favour of the name.
    app::RendererSpeedKeeper k(t.e, "llvmpipe");
    EXPECT_EQ(k.current(), engine::RendererSpeed::Normal);
    EXPECT_FALSE(k.measuring());
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_NE(t.errors[0].find(app::kRendererSpeedKey), std::string::npos) << t.errors[0];
    // Had the keeper replaced the bad number with the speed it uses, this would read 0.
    if (!text) EXPECT_EQ(t.e.settings().GetInt(app::kRendererSpeedKey, -1), 5);
  }
}

}  // namespace
