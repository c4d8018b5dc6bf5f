/*
 * Checks the level range parser, the JSON report of played races, the formatting of times and the
 * winning margin, using records built by hand, so no game has to run. The JSON tests parse the
 * text that ReportJson returns and compare values, which leaves spacing and key order free to
 * change. The tests share no state.
 */
#include "apps/autoplay_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

TEST(AutoplayLevels, RangesCountLikeTheTitles) {
  std::string err;
  // The typed range counts from 1 and includes both ends, while the result holds indexes from 0,
  // so "1-5" gives 0 to 4.
  EXPECT_EQ(*app::ParseLevelRange("1-5", 50, err), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(*app::ParseLevelRange("12", 50, err), (std::vector<int>{11}));
  EXPECT_EQ(*app::ParseLevelRange("50-50", 50, err), (std::vector<int>{49}));
  // "2-51" has a good start and an end one too high: the whole range is refused, not cut to 50.
  for (const char* bad : {"", "0", "51", "5-1", "1-", "-3", "a-b", "1-5-7", " 3", "2-51"}) {
    // Cleared so that the message left by the text before cannot satisfy the check below.
    err.clear();
    EXPECT_FALSE(app::ParseLevelRange(bad, 50, err).has_value()) << bad;
    EXPECT_FALSE(err.empty()) << bad;
  }
}

TEST(AutoplayReport, JsonCarriesEveryFieldAndTheTotals) {
  // Unescaped, the quotes in the car's name would end the JSON string early and the parse below
  // would throw.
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
  std::string text = app::ReportJson({a, b}, 3050);
  json j = json::parse(text);
  ASSERT_EQ(j["races"].size(), 2u);
  EXPECT_EQ(j["races"][0]["car"], "Hydra \"1\"");
  EXPECT_EQ(j["races"][0]["raceSeconds"], 61.5);
  EXPECT_EQ(j["races"][0]["won"], true);
  EXPECT_EQ(j["races"][1]["coinsAfter"], 3050);
  // Coins are not summed over the races, which would give 3000 + 3050 = 6050.
  EXPECT_EQ(j["totals"], json::parse(R"({"races": 2, "wins": 1, "coins": 3050})")) << text;
}

TEST(AutoplayReport, EachRaceNamesItsSeedAndItsWholeField) {
  app::RaceRecord r{.seed = 4242, .level = 3, .car = "Onyx", .place = 2, .fieldSize = 3, .raceSeconds = 75.999};
  r.timerLabel = "01:15";
  r.field = {{"Viper", "computer", 1, 70.5}, {"Onyx", "player", 2, 75.999}, {"Hydra", "computer", 3, std::nullopt}};
  // The race is copied out of the parsed temporary, which is gone after this statement; a
  // reference would dangle.
  json race = json::parse(app::ReportJson({r}, 0))["races"][0];
  EXPECT_EQ(race["seed"], 4242);
  EXPECT_EQ(race["level"], 3);
  // Cut, not rounded: 76.0 here would disagree with the timer's 01:15.
  EXPECT_EQ(race["raceSeconds"], 75.99);
  EXPECT_EQ(race["timer"], "01:15");
  EXPECT_EQ(race["field"], json::parse(R"([{"car": "Viper", "driver": "computer", "place": 1, "time": 70.5},
                                           {"car": "Onyx", "driver": "player", "place": 2, "time": 75.99},
                                           {"car": "Hydra", "driver": "computer", "place": 3, "time": null}])"))
      << race;
}

TEST(AutoplayReport, ABadByteInANameIsReplacedNotFatal) {
  // The byte 0xff cannot occur in UTF-8, and nlohmann's dump throws on it by default. The expected
  // three bytes are U+FFFD, the replacement character.
  app::RaceRecord r{.car = "Ony\xffx"};
  json j = json::parse(app::ReportJson({r}, 0));
  EXPECT_EQ(j["races"][0]["car"], "Ony\xef\xbf\xbdx");
}

TEST(AutoplayReport, TimesAreCutToHundredthsSoTheirWholeSecondsMatchTheHud) {
  // Rounding would turn 59.9999 into 60.00, a minute too early. A negative time gives zero, and
  // 135.23, which has no exact binary form, must not lose a hundredth.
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
    // Stops the test on a mismatch, so the expected margin is read below only when it is set.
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
  // With one finishing time left there is no gap to report, so the margin becomes null, while the
  // emptied laps stay an array.
  alone.field[1].seconds.reset();
  alone.lapSeconds.clear();
  json races = json::parse(app::ReportJson({r, alone}, 0))["races"];
  EXPECT_EQ(races[0]["margin"], 6.5);
  EXPECT_EQ(races[0]["laps"], json::parse("[64.5, 55.5]"));
  EXPECT_EQ(races[0]["setBacks"], json::parse(R"({"computer": 2, "player": 1})"));
  EXPECT_TRUE(races[1]["margin"].is_null());
  EXPECT_EQ(races[1]["laps"], json::array());
}
