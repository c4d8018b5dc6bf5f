// Whole races on the drivable test loop: computer drivers from the start lights to the result panel.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "menus/ui_result_panels.h"
#include "race/race_rules.h"
#include "race_test_world.h"

namespace kalo::testing {
namespace {

struct RaceOutcome {
  int place = 0;
  int coinsPaid = 0;
  bool wonShown = false;
  bool lostShown = false;
  int timer = 0;
};

// Races level `level` (its field size) against opponents of `difficulty` with `laps` laps, the player's car
// `car` driven by a computer driver of `skill`.
RaceOutcome RunWholeRace(int level, int difficulty, int laps, int car, float skill) {
  RaceTestWorld w({.waypoints = 8, .startSlots = 11, .drivable = true}, BuildDrivingCar, true);
  const Level& l = *w.data().levels[level];
  w.SelectRaw(level, l.trackNumber, difficulty, laps);
  w.game().user.currentCarId = car;
  int coinsBefore = w.game().user.coins;
  w.StartRace();
  RaceManager& m = w.manager();
  RaceUI& ui = w.ui();
  // The scripted player: a computer driver on the player's own car, held like every car by the lights.
  AddComputerDriver(*m.playerCarObject).skill = skill;

  // Countdown: labels after the first refresh, nobody moves before the lights go out.
  w.RunSeconds(0.25);
  EXPECT_EQ(ui.textPosition->text,
            std::to_string(1 + AheadOnTheRoad(m, m.myCar)) + "/" + std::to_string(l.opponentCars + 1))
      << "the player's place on the grid, as the cars stand";
  EXPECT_EQ(ui.textCurrentLap->text, "1/" + std::to_string(laps));
  EXPECT_EQ(ui.textTimer->text, "00:00") << "the clock waits for the green light";
  std::map<Car*, engine::Vec3> grid;
  for (auto& c : m.raceCars) grid[c.get()] = c->thisCarObject->Position();
  w.RunSeconds(3.6);
  EXPECT_TRUE(ui.startLights->activeSelf());
  for (auto& [car, at] : grid) {
    engine::Vec3 now = car->thisCarObject->Position();
    EXPECT_LT(std::hypot(now.x - at.x, now.z - at.z), 0.3f) << "held on the grid";
  }
  w.RunSeconds(0.3);
  EXPECT_TRUE(ui.goLight->activeSelf());
  w.RunSeconds(1);
  EXPECT_FALSE(ui.startLights->activeSelf());

  // Racing until the player finishes (a lap of the loop takes well under a minute).
  int lastLapLabel = 1;
  bool labelsMonotonic = true;
  w.backend.RunGameSeconds(90.0 * laps, [&] {
    int lap = std::atoi(ui.textCurrentLap->text.c_str());
    if (!m.raceWinners.empty() && m.raceWinners.back() == m.myCar) return true;
    if (lap < lastLapLabel) labelsMonotonic = false;
    lastLapLabel = lap;
    return false;
  });
  EXPECT_TRUE(labelsMonotonic);
  EXPECT_EQ(lastLapLabel, laps) << "the lap label counted up to the last lap";
  RaceOutcome out;
  auto it = std::find(m.raceWinners.begin(), m.raceWinners.end(), m.myCar);
  EXPECT_NE(it, m.raceWinners.end()) << "the player's car finished";
  if (it == m.raceWinners.end()) return out;
  out.place = static_cast<int>(it - m.raceWinners.begin()) + 1;
  out.wonShown = ui.wonPanel->activeSelf();
  out.lostShown = ui.lostPanel->activeSelf();
  out.coinsPaid = w.game().user.coins - coinsBefore;
  out.timer = ui.timer;

  // The clock stopped with the panel, which shows the race's final time and the field.
  EXPECT_GT(ui.timer, 5 * laps) << "the race took some time";
  EXPECT_FALSE(m.myCarController->controllable);
  w.RunSeconds(2);
  EXPECT_EQ(ui.timer, out.timer);
  const std::string field = "/" + std::to_string(l.opponentCars + 1);
  if (out.place == 1) {
    auto& win = *ui.wonPanel->GetComponent<UI_WinPanel>();
    EXPECT_EQ(win.textPosition->text, "1" + field);
    EXPECT_EQ(win.textTime->text, FormatTimerLabel(out.timer)) << "short by at most one refresh";
  } else {
    auto& lose = *ui.lostPanel->GetComponent<UI_LosePanel>();
    EXPECT_EQ(m.myCarEndPosition, out.place);
    EXPECT_EQ(lose.textPosition->text, std::to_string(out.place) + field);
  }
  // The standings went on behind the panel, with the player's laps as they were at the line.
  EXPECT_EQ(m.myCar->currentLap, m.totalLaps);
  EXPECT_EQ(m.currentPosition, PlayerPosition(m.raceCars));
  return out;
}

TEST(WholeRace, FastCarAgainstSlowFieldWins) {
  RaceOutcome r = RunWholeRace(/*level=*/0, /*difficulty=*/1, /*laps=*/2, /*car=*/9, /*skill=*/0.9f);
  EXPECT_EQ(r.place, 1);
  EXPECT_TRUE(r.wonShown);
  EXPECT_FALSE(r.lostShown);
  EXPECT_EQ(r.coinsPaid, 500);
}

// Finished cars stand where they stopped, past the line: a small field keeps the road clear for the
// player's slow car.
TEST(WholeRace, SlowCarAgainstFastFieldLoses) {
  RaceOutcome r = RunWholeRace(/*level=*/28, /*difficulty=*/13, /*laps=*/1, /*car=*/0, /*skill=*/0.5f);
  EXPECT_GT(r.place, 1);
  EXPECT_TRUE(r.lostShown);
  EXPECT_FALSE(r.wonShown);
  EXPECT_EQ(r.coinsPaid, 50);
}

TEST(WholeRace, FinishedComputerCarsPullOffTheLineAndStop) {
  RaceTestWorld w({.waypoints = 8, .startSlots = 11, .drivable = true}, BuildDrivingCar, true);
  const Level& l = *w.data().levels[28];
  w.SelectRaw(28, l.trackNumber, /*difficulty=*/13, /*laps=*/1);
  w.game().user.currentCarId = 0;
  w.StartRace();
  RaceManager& m = w.manager();
  AddComputerDriver(*m.playerCarObject).skill = 0.4f;
  w.backend.RunGameSeconds(120, [&] { return !m.raceWinners.empty(); });
  ASSERT_FALSE(m.raceWinners.empty());
  CarRef first = m.raceWinners[0];
  ASSERT_EQ(first->carType, Car::UserType::AI);
  auto& driver = *first->thisCarObject->GetComponent<engine::ComputerDriver>();
  auto& controller = *first->thisCarObject->GetComponent<engine::CarController>();
  EXPECT_TRUE(driver.pullingOver());
  float atFinish = std::fabs(driver.OffsetFromLine(first->thisCarObject->Position()));
  w.RunSeconds(15);
  float parkedAt = std::fabs(driver.OffsetFromLine(first->thisCarObject->Position()));
  EXPECT_TRUE(driver.parked());
  EXPECT_FALSE(controller.controllable) << "finished: out of the driver's hands once it stands";
  EXPECT_LT(std::fabs(controller.forwardSpeed()), 0.3f);
  EXPECT_GT(parkedAt, 3.0f) << "at the finish it was " << atFinish << " m from the line";
  EXPECT_LT(parkedAt, 6 - 0.9f) << "still on the road";
}

TEST(WholeRace, FullFieldOfElevenFromTheBackOfTheGrid) {
  RaceOutcome r = RunWholeRace(/*level=*/46, /*difficulty=*/1, /*laps=*/2, /*car=*/9, /*skill=*/0.9f);
  EXPECT_GE(r.place, 1);
  EXPECT_EQ(r.wonShown, r.place == 1);
  EXPECT_EQ(r.lostShown, r.place > 1);
  EXPECT_EQ(r.coinsPaid, r.place == 1 ? 50000 : 50);
}

}  // namespace
}  // namespace kalo::testing
