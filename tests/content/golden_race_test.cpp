// The whole game is deterministic for a seed: a fixed race always ends with the same poses, bit for bit,
// on every build of the same code. A speed-up that changes any result shows here; a change meant to change
// results (the physics itself) updates the golden values in the same commit and says why.
#include <gtest/gtest.h>

#include <cstdio>

#include "content/testing/field_race.h"
#include "data/object_names.h"
#include "platform/physics/testing/scenarios.h"

namespace {

/// Eleven computer-driven cars on a track for `seconds` of game time from the scene's load.
uint64_t FixedRace(int track, double seconds, uint64_t seed) {
  auto game = content::testing::MakeGame(/*physics=*/true, seed);
  engine::Engine& e = *game;
  e.settings().SetInt("Kalo_Level", 46);
  e.settings().SetInt("Kalo_TrackNumber", track);
  e.settings().SetInt("Kalo_Difficulty", 19);
  e.settings().SetInt("Kalo_TotalLaps", 3);
  e.LoadScene(kalo::names::TrackSceneName(track));
  e.Tick(1.0f / 60);
  engine::Object* managerObject = e.Find(kalo::names::kRaceManager);
  auto* manager = managerObject ? managerObject->GetComponent<kalo::RaceManager>() : nullptr;
  if (!manager || manager->raceCars.size() != 11) return 0;
  if (engine::Object* player = manager->playerCarObject.Get()) kalo::AddComputerDriver(*player);
  while (e.clock().gameTime < seconds) e.Tick(1.0f / 60);
  return engine::testing::HashBodyPoses(e);
}

TEST(GoldenRace, AFixedRaceEndsWithTheSamePosesEveryTime) {
  struct Case {
    int track;
    double seconds;
    uint64_t seed;
    uint64_t golden;
  } cases[] = {
      {0, 30, 1, 0x06ad4c2d57a42d71ull},
      {5, 20, 7, 0xdb68d08c0014ff15ull},
  };
  for (const Case& c : cases) {
    uint64_t h = FixedRace(c.track, c.seconds, c.seed);
    char shown[32];
    std::snprintf(shown, sizeof shown, "0x%016llxull", static_cast<unsigned long long>(h));
    EXPECT_EQ(h, c.golden) << "Track" << c.track << " after " << c.seconds << " s, seed " << c.seed << ": " << shown;
  }
}

}  // namespace
