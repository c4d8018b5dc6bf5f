/*
 * Checks the level range parser and the JSON report of autoplay races on records built by hand,
 * with no engine running. The JSON tests fill a RaceRecord, pass it through app::ReportJson and
 * search the text for exact fragments, so key order, spacing and number format are all pinned.
 * ReportSeconds and WinningMargin, whose results also show up in that text, are called directly
 * over tables of edge cases.
 */
#include "apps/autoplay_report.h"

#include <gtest/gtest.h>

TEST(AutoplayLevels, RangesCountLikeTheTitles) {
  std::string err;
  // Titles count from 1 and the result from 0, both ends included: "1-5" gives 0 to 4.
  EXPECT_EQ(*app::ParseLevelRange("1-5", 50, err), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(*app::ParseLevelRange("12", 50, err), (std::vector<int>{11}));
  EXPECT_EQ(*app::ParseLevelRange("50-50", 50, err), (std::vector<int>{49}));
  // With 50 levels, "0" and "51" lie just outside, "2-51" has only its end outside, and " 3" shows
  // that a leading space is refused too.
  for (const char* bad : {"", "0", "51", "5-1", "1-", "-3", "a-b", "1-5-7", " 3", "2-51"}) {
    // Cleared each time, so a message left by the previous input cannot pass the check below.
    err.clear();
    EXPECT_FALSE(app::ParseLevelRange(bad, 50, err).has_value()) << bad;
    EXPECT_FALSE(err.empty()) << bad;
  }
}

TEST(AutoplayReport, JsonCarriesEveryFieldAndTheTotals) {
  app::RaceRecord a{.level = 1,
                    .levelIndex = 0,
                    .track = 0,
                    .car = "Hydra \"1\"",
                    .place = 1,
                    .fieldSize = 3,
                    .raceSeconds = 61.5,
                    .coinsBefore = 2500,
                    .coinsAfter = 3000,
                    .won = true,
                    .finished = true};
  app::RaceRecord b = a;
  b.won = false;
  b.place = 2;
  b.coinsAfter = 3050;
  // The coin total is the second argument, not a sum over the races: their gains of 500 and 550
  // would give 1050.
  std::string j = app::ReportJson({a, b}, 3050);
  EXPECT_NE(j.find("\"car\": \"Hydra \\\"1\\\"\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"raceSeconds\": 61.50"), std::string::npos);
  EXPECT_NE(j.find("\"totals\": {\"races\": 2, \"wins\": 1, \"coins\": 3050}"), std::string::npos) << j;
}

TEST(AutoplayReport, EachRaceNamesItsSeedAndItsWholeField) {
  app::RaceRecord r{.seed = 4242, .level = 3, .car = "Onyx", .place = 2, .fieldSize = 3, .raceSeconds = 75.999};
  r.timerLabel = "01:15";
  // A car without a time stays in the field and is written as null.
  r.field = {{"Viper", "computer", 1, 70.5}, {"Onyx", "player", 2, 75.999}, {"Hydra", "computer", 3, std::nullopt}};
  std::string j = app::ReportJson({r}, 0);
  EXPECT_NE(j.find("{\"seed\": 4242, \"level\": 3"), std::string::npos) << j;
  // Rounding 75.999 would print 76.00 and contradict the 01:15 on the timer.
  EXPECT_NE(j.find("\"raceSeconds\": 75.99, \"timer\": \"01:15\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"field\": [{\"car\": \"Viper\", \"driver\": \"computer\", \"place\": 1, \"time\": 70.50}, "
                   "{\"car\": \"Onyx\", \"driver\": \"player\", \"place\": 2, \"time\": 75.99}, "
                   "{\"car\": \"Hydra\", \"driver\": \"computer\", \"place\": 3, \"time\": null}]"),
            std::string::npos)
      << j;
}

TEST(AutoplayReport, TimesAreCutToHundredthsSoTheirWholeSecondsMatchTheHud) {
  // A negative time prints as zero, and 135.23, which has no exact binary form, must not slip to
  // 135.22.
  const std::pair<double, const char*> rows[] = {{75.999, "75.99"}, {59.9999, "59.99"}, {60.0, "60.00"},
                                                 {0.004, "0.00"},   {-1, "0.00"},       {135.23, "135.23"}};
  for (auto [seconds, text] : rows) EXPECT_EQ(app::ReportSeconds(seconds), text) << seconds;
}

TEST(AutoplayReport, WinningMarginIsTheGapBetweenTheFirstTwoFinishers) {
  using F = app::FieldEntry;
  struct Row {
    std::vector<F> field;
    std::optional<double> margin;
  } rows[] = {
      {{{"A", "player", 1, 100.0}, {"B", "computer", 2, 104.5}, {"C", "computer", 3, 130.0}}, 4.5},
      // The player lost: the margin is still the winner's over the second car.
      {{{"B", "computer", 1, 90.0}, {"A", "player", 2, 91.25}}, 1.25},
      // Only the winner finished before the report was taken.
      {{{"A", "player", 1, 100.0}, {"B", "computer", 2, std::nullopt}}, std::nullopt},
      {{}, std::nullopt},
      // Listed out of time order (a field read while cars still finish): the two fastest count.
      {{{"C", "computer", 3, 120.0}, {"A", "player", 1, 100.0}, {"B", "computer", 2, 110.0}}, 10.0},
  };
  for (const Row& row : rows) {
    app::RaceRecord r;
    r.field = row.field;
    auto m = app::WinningMargin(r);
    // Stops here on a mismatch, so the row's margin is only read when both sides have one.
    ASSERT_EQ(m.has_value(), row.margin.has_value()) << row.field.size();
    if (m) {
      EXPECT_DOUBLE_EQ(*m, *row.margin);
    }
  }
}

TEST(AutoplayReport, JsonCarriesTheMarginLapsAndSetBacks) {
  app::RaceRecord r{.level = 4, .car = "Onyx", .place = 1, .fieldSize = 2};
  r.field = {{"Onyx", "player", 1, 120.0}, {"Hydra", "computer", 2, 126.5}};
  r.lapSeconds = {64.5, 55.5};
  r.computerSetBacks = 2;
  r.playerSetBacks = 1;
  app::RaceRecord alone = r;
  // One finisher is left, so there is no gap to report.
  alone.field[1].seconds.reset();
  alone.lapSeconds.clear();
  std::string j = app::ReportJson({r, alone}, 0);
  // 126.5 - 120.0 gives 6.50; the closing braces pin setBacks as the race's last key.
  EXPECT_NE(j.find("\"margin\": 6.50, \"laps\": [64.50, 55.50], \"setBacks\": {\"computer\": 2, \"player\": 1}}"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"margin\": null, \"laps\": [], \"setBacks\""), std::string::npos) << j;
}
