/*
 * Races a full field on each track, with the test parameter choosing the track. RunFieldRace does
 * the driving, and each car's figures are printed before its checks, which do not stop the loop,
 * so a failure still reports the whole field.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "content/testing/field_race.h"
#include "content/track_files.h"

namespace {

using content::testing::FieldRaceSettings;
using content::testing::RunFieldRace;

class FullField : public ::testing::TestWithParam<int> {};

TEST_P(FullField, ElevenComputerCarsCompleteTwoLapsWithoutGettingStuck) {
  FieldRaceSettings s;
  s.track = GetParam();
  auto r = RunFieldRace(s);
  ASSERT_TRUE(r.started) << "the race set itself up with eleven cars";
  for (const auto& car : r.cars) {
    std::string laps;
    // Adding 0.5 before the cast rounds to the nearest second: 41.6 prints as 42s.
    for (double l : car.lapSeconds) laps += " " + std::to_string(static_cast<int>(l + 0.5)) + "s";
    std::printf("  track %d car %d%s: laps%s, longest stall %.1f s at (%.0f, %.0f, %.0f), resets %d\n", s.track,
                car.carId, car.player ? " (player's)" : "", laps.c_str(), car.longestStall, car.stallAt.x,
                car.stallAt.y, car.stallAt.z, car.resets);
    EXPECT_GE(car.lapSeconds.size(), 2u) << "car " << car.carId;
    EXPECT_LE(car.longestStall, s.stuckSeconds) << "car " << car.carId;
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, FullField, ::testing::Range(0, content::TrackCount()));

}  // namespace
