/*
 * Starts races in a fresh RaceTestWorld and checks what the race manager makes of them: the grid,
 * laps, standings, computer skill, controls, car reset and camera framings. A test stores its
 * level, car or settings first, then calls StartRace, and runs a frame before sending waypoint
 * entries so that the trackers have started. Enter and DriveLaps send trigger events without
 * moving the car, so waypoint progress and position on the road are set separately. Standings are
 * refreshed at intervals, so tests run 0.3 s before reading a new ranking. Catalog records outlive
 * a race while computer cars race clones, and pointer comparisons tell the two apart.
 */
#include "race/race_manager.h"
#include "data/car_catalog.h"
#include "data/object_names.h"
#include "data/player_settings.h"
#include "menus/ui_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "race_test_world.h"

namespace kalo::testing {
namespace {

using engine::Vec3;

// Whether a car faces a point along the ground.
bool FacesTowards(const engine::Object& car, Vec3 target) {
  Vec3 d = target - car.Position();
  // Height is dropped from both vectors, so a car above or below the point can still face it.
  d.y = 0;
  Vec3 f = car.Forward();
  f.y = 0;
  // A dot product of unit vectors is the cosine of the angle between them, so 0.999 allows about
  // 2.5 degrees.
  return engine::Dot(engine::Normalize(d), engine::Normalize(f)) > 0.999f;
}

TEST(RaceSetUp, FullFieldTakesEverySlotAndFacesWaypointZero) {
  RaceTestWorld w;
  w.Select(46);  // "LEVEL 47": difficulty 19, ten opponents
  // Capturing begins before StartRace because the counted lines are written while the field is
  // built.
  engine::LogCapture log(w.e.log());
  w.StartRace();
  RaceManager& m = w.manager();

  EXPECT_EQ(m.totalOpponentCars, 10);
  // Each placed car takes its slot out of this list, so eleven cars on eleven slots leave it
  // empty.
  EXPECT_TRUE(m.startPositions.empty());
  ASSERT_EQ(m.raceCars.size(), 11u);
  EXPECT_EQ(log.Count("Initializing 11 Start Positions"), 1);
  EXPECT_EQ(log.Count("AI Car Steering"), 10);

  // The player's racer is the catalog's own record, first in the list.
  EXPECT_EQ(m.myCar, w.data().GetCarById(w.game().user.currentCarId));
  EXPECT_EQ(m.raceCars[0], m.myCar);
  EXPECT_EQ(m.myCar->carType, Car::UserType::PLAYER);

  Vec3 wp0 = w.e.Find(kalo::names::WaypointName(0))->Position();
  // Two sets find duplicates: one by ground position, for cars sharing a slot, and one by record
  // address, for cars sharing a Car. Both must end with eleven entries.
  std::set<std::pair<float, float>> spots;
  std::set<Car*> records;
  for (const CarRef& c : m.raceCars) {
    engine::Object* car = c->thisCarObject.Get();
    ASSERT_TRUE(car);
    spots.insert({car->Position().x, car->Position().z});
    records.insert(c.get());
    EXPECT_TRUE(FacesTowards(*car, wp0));
    auto* tracker = car->GetComponent<RaceCarScript>();
    ASSERT_TRUE(tracker);
    // The tracker and the race list must hold the same record, since laps written by the one are
    // ranked through the other.
    EXPECT_EQ(tracker->thisCar, c);
    auto* controller = car->GetComponent<engine::CarController>();
    ASSERT_TRUE(controller);
    // Set-up leaves all cars without control, the player's included.
    EXPECT_FALSE(controller->controllable);
    bool player = c->carType == Car::UserType::PLAYER;
    EXPECT_TRUE(car->FindChild(player ? "BlueTarget" : "RedTarget"));
    EXPECT_EQ(car->GetComponent<engine::ComputerDriver>() != nullptr, !player);
    if (!player) {
      EXPECT_TRUE(c->id == 8 || c->id == 9);
      EXPECT_NE(c, w.data().GetCarById(c->id)) << "a computer car races a clone";
      // Only the brake and steering results are compared below, so the two zeros do not matter.
      // The expected values are the same for cars 8 and 9.
      KitDrive fixed = KitDriveFor(0, 0, 7200, 63);  // brake torque 7200, steering angle 63
      EXPECT_EQ(controller->settings.brakeDeceleration, fixed.brakeDeceleration);
      EXPECT_EQ(controller->settings.steerLock, fixed.steerLock);
      EXPECT_EQ(controller->settings.drivenWheels, engine::DrivenWheels::Front);
      EXPECT_TRUE(controller->settings.speedSensitiveSteering);
    }
  }
  EXPECT_EQ(spots.size(), 11u) << "no two cars share a slot";
  EXPECT_EQ(records.size(), 11u);

  // The player's car 0 as tuned, its nitro push 0; camera on the player's car in framing 0.
  auto* mine = m.myCarController.Get();
  ASSERT_TRUE(mine);
  // Unlike the computer cars, the player's car is compared on all four tuned values.
  KitDrive car0 = KitDriveFor(300, 6000, 4000, 35);
  EXPECT_EQ(mine->settings.topSpeed, car0.topSpeed);
  EXPECT_EQ(mine->settings.driveAcceleration, car0.driveAcceleration);
  EXPECT_EQ(mine->settings.brakeDeceleration, car0.brakeDeceleration);
  EXPECT_EQ(mine->settings.steerLock, car0.steerLock);
  EXPECT_EQ(mine->settings.drivenWheels, engine::DrivenWheels::Rear) << "the template's own drive stays";
  EXPECT_EQ(m.currentNitroPower, 0);
  ASSERT_TRUE(m.vehicleCamera);
  EXPECT_EQ(m.vehicleCamera->target.Get(), m.playerCarObject.Get());
  EXPECT_FLOAT_EQ(m.vehicleCamera->distance, 4.5f);
  EXPECT_FLOAT_EQ(m.vehicleCamera->height, 2.0f);
  EXPECT_EQ(m.waypoints.size(), 8u);
  EXPECT_EQ(m.halfX, 960);
  EXPECT_EQ(m.halfY, 360);
  EXPECT_TRUE(m.raceUI);
}

// Every level of the career, including one added later, fields its opponent count of computer cars on the
// grid, each a separate clone of a car of its difficulty's pool and built from that car's template.
TEST(RaceSetUp, EveryLevelFieldsItsOpponentsFromItsPool) {
  const size_t levels = LevelCatalog().size();
  for (size_t i = 0; i < levels; ++i) {
    // A new world for each level, so nothing left by one race can help or spoil the next.
    RaceTestWorld w;
    w.Select(static_cast<int>(i));
    w.StartRace();
    RaceManager& m = w.manager();
    const Level& level = *w.data().levels[i];
    SCOPED_TRACE(level.title);
    // Computed straight from the level's difficulty, independently of the pool the manager built.
    const std::vector<int32_t> pool = RosterForDifficulty(level.difficulty);
    ASSERT_EQ(m.raceCars.size(), static_cast<size_t>(level.opponentCars) + 1);
    std::set<Car*> records;
    for (const CarRef& c : m.raceCars) {
      // The player's record goes into the set before the loop skips it, so a computer car sharing
      // the player's record would also make the count come out short.
      records.insert(c.get());
      if (c->carType == Car::UserType::PLAYER) continue;
      EXPECT_NE(std::find(pool.begin(), pool.end(), c->id), pool.end()) << "car " << c->id;
      EXPECT_NE(c, w.data().GetCarById(c->id)) << "a computer car races a clone";
      ASSERT_TRUE(c->thisCarObject);
      EXPECT_EQ(c->thisCarObject->name(), "Car" + std::to_string(c->id)) << "built from its own template";
    }
    EXPECT_EQ(records.size(), m.raceCars.size());
  }
}

TEST(RaceSetUp, NothingStoredRacesLevelThreeOpponentsTwoLapsDifficultyZero) {
  RaceTestWorld w;
  // No Select call comes first, so these are the values used when no level has been chosen. Level
  // ids count from 0, so 2 is the third level.
  w.StartRace();
  RaceManager& m = w.manager();
  EXPECT_EQ(m.levelID, 2);
  EXPECT_EQ(m.totalLaps, 2);
  EXPECT_EQ(m.difficulty, 0);
  EXPECT_EQ(m.totalOpponentCars, 3);
  ASSERT_EQ(m.allAICars.size(), 2u);
  // The pool holds the catalog's own records; the clones are made when a car is put on the grid.
  EXPECT_EQ(m.allAICars[0], w.data().GetCarById(0)) << "the pool holds the catalog's records";
  EXPECT_EQ(m.allAICars[1], w.data().GetCarById(1));
  EXPECT_EQ(m.raceCars.size(), 4u);
}

TEST(RaceSetUp, OneCarPoolGivesSeparateClonesOfIt) {
  RaceTestWorld w;
  w.Select(0);  // "LEVEL 1": difficulty 1, two opponents
  w.StartRace();
  RaceManager& m = w.manager();
  ASSERT_EQ(m.raceCars.size(), 3u);
  EXPECT_EQ(m.raceCars[1]->id, 1);
  EXPECT_EQ(m.raceCars[2]->id, 1);
  EXPECT_NE(m.raceCars[1], m.raceCars[2]);
  // Writing a lap to one clone must show neither in the other clone nor in the catalog's car 1. A
  // shared record would credit several cars with one car's laps.
  m.raceCars[1]->currentLap = 1;
  EXPECT_EQ(m.raceCars[2]->currentLap, 0);
  EXPECT_EQ(w.data().GetCarById(1)->currentLap, 0);
}

TEST(RaceSetUp, PlayerSlotIsDrawnFromAllSlots) {
  std::set<std::pair<float, float>> playerSpots;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    // Only the seed differs between these twelve worlds. A player put on a fixed slot would leave
    // a single spot in the set, while a draw must give at least five.
    RaceTestWorld w({}, BuildStillCar, false, seed);
    w.Select(0);
    w.StartRace();
    Vec3 p = w.manager().playerCarObject->Position();
    playerSpots.insert({p.x, p.z});
  }
  EXPECT_GE(playerSpots.size(), 5u);
}

TEST(RaceSetUp, BestCarGetsFullNitroPush) {
  RaceTestWorld w;
  w.game().user.currentCarId = 9;
  w.Select(0);
  w.StartRace();
  // The other end of the range from car 0, whose nitro push is 0 in the full-field test.
  EXPECT_EQ(w.manager().currentNitroPower, 180);
  EXPECT_EQ(w.manager().myCarController->settings.steerLock, KitDriveFor(0, 0, 0, 98).steerLock);
}

TEST(RaceSetUp, ACarTheCatalogDoesNotKnowGivesWayToTheFirstOwnedOne) {
  RaceTestWorld w;
  // Car 1 comes first in the owned list, so it is the one that replaces the unknown id 99.
  w.game().user.carsOwned = {w.data().GetCarById(1), w.data().GetCarById(4)};
  w.game().user.currentCarId = 99;
  w.Select(0);
  engine::LogCapture log(w.e.log());
  w.StartRace();
  RaceManager& m = w.manager();
  ASSERT_TRUE(m.myCar);
  EXPECT_EQ(m.myCar, w.data().GetCarById(1));
  ASSERT_TRUE(m.playerCarObject);
  // The replacement takes the player's place in the field; it does not cost an opponent.
  EXPECT_EQ(m.raceCars.size(), 1u + m.totalOpponentCars);
  EXPECT_EQ(log.Count("The player's car 99 is not in the catalog: racing Onyx instead"), 1);
  // The race can end: the player's car finishes like any other.
  w.backend.Frame();
  // One pass more than there are laps, because the first waypoint 0 opens a lap without completing
  // one. With 2 laps, the race ends at waypoint 0 of the third pass, and the inner condition then
  // stops further entries.
  for (int lap = 0; lap <= m.totalLaps; ++lap)
    for (int k = 0; k < w.track.waypoints && m.raceWinners.empty(); ++k)
      m.myCar->thisCarObject->SendTriggerEnter(*w.e.Find(kalo::names::WaypointName(k)));
  EXPECT_FALSE(m.raceWinners.empty());
}

TEST(RaceSetUp, PortraitScreenSplitsHalfAndThird) {
  RaceTestWorld w;
  w.e.SetScreenSize(1080, 1920);
  w.StartRace();
  // 1080 / 2 = 540 across and 1920 / 3 = 640 up.
  EXPECT_EQ(w.manager().halfX, 540);
  EXPECT_EQ(w.manager().halfY, 640);
}

TEST(RaceSetUp, FewerSlotsThanCarsSpawnsWhatFitsWithOneErrorLine) {
  RaceTestWorld w({.startSlots = 5});
  w.Select(46);  // eleven cars
  engine::LogCapture log(w.e.log());
  w.StartRace();
  RaceManager& m = w.manager();
  // The player is still first in the shortened list, so running out of slots costs opponents and
  // not the player.
  EXPECT_EQ(m.raceCars.size(), 5u);
  EXPECT_EQ(m.raceCars[0]->carType, Car::UserType::PLAYER);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
  EXPECT_EQ(log.Count("Track0 has 5 start positions for 11 cars: spawning 5"), 1);
  w.RunSeconds(1);  // and the race goes on
  EXPECT_EQ(m.currentPosition, 1 + AheadOnTheRoad(m, m.myCar));
}

TEST(RaceSetUp, UnknownStoredLevelKeepsThreeOpponents) {
  RaceTestWorld w;
  w.SelectRaw(999, 0, 5, 2);
  engine::LogCapture log(w.e.log());
  w.StartRace();
  // The opponent count falls back to 3, which with the player makes the four cars checked below.
  EXPECT_EQ(w.manager().totalOpponentCars, 3);
  EXPECT_EQ(log.CountContaining("Level 999 is not in the catalog"), 1);
  EXPECT_EQ(w.manager().raceCars.size(), 4u);
}

// ---- waypoints, laps and standings ----

struct Entry {
  engine::Object* car;
  int waypoint;
};

void Enter(RaceTestWorld& w, const CarRef& car, int waypoint) {
  // Calls the car's trigger handling directly, with no physics, so the car stays where it stands.
  // Tests that depend on its place on the road move it themselves.
  car->thisCarObject->SendTriggerEnter(*w.e.Find(kalo::names::WaypointName(waypoint)));
}

// Drives a car cleanly through laps: waypoint 0 after the start, then every waypoint of each lap.
void DriveLaps(RaceTestWorld& w, const CarRef& car, int laps) {
  // Sends 1 + laps x n entries: two laps of 8 waypoints take 17. It also works from the middle of
  // a lap, because waypoints already recorded are passed over and the missing ones complete it.
  int n = w.track.waypoints;
  Enter(w, car, 0);
  for (int lap = 0; lap < laps; ++lap) {
    for (int k = 1; k < n; ++k) Enter(w, car, k);
    Enter(w, car, 0);
  }
}

TEST(LapRule, SequencesOfEntries) {
  // The rule behind the rows: an entry counts if it is waypoint 0 or the one after lastWaypoint. A
  // counted waypoint already in the lap's list moves lastWaypoint and logs a duplicate. Waypoint 0
  // adds a lap when the list is complete, and the list then restarts with 0.
  struct Row {
    const char* what;
    std::vector<int> entries;
    int lap;
    std::vector<int32_t> recorded;
    int lastWaypoint;
    int duplicates;
  };
  // In the mid-lap row, the second 0, 1, 2 and 3 are the four duplicates, then 4 to 7 fill the
  // list and the last 0 closes the lap. In the backwards row, 1 after 2 is neither 0 nor the next
  // one, so it is ignored without a log line; 0 is the one duplicate, and 7 does not follow 0.
  const Row rows[] = {
      {"the first crossing records 0 and adds no lap", {0}, 0, {0}, 0, 0},
      {"before waypoint 0 nothing counts", {1, 2}, 0, {}, -1, 0},
      {"skipping ahead is ignored", {0, 2}, 0, {0}, 0, 0},
      {"then the next one counts", {0, 2, 1}, 0, {0, 1}, 1, 0},
      {"all of them and the line close a lap", {0, 1, 2, 3, 4, 5, 6, 7, 0}, 1, {0}, 0, 0},
      {"one missing: no lap, 0 already there", {0, 1, 2, 3, 4, 5, 6, 0}, 0, {0, 1, 2, 3, 4, 5, 6}, 0, 1},
      {"crossing 0 mid-lap loses nothing", {0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 0}, 1, {0}, 0, 4},
      {"backwards counts nothing", {0, 1, 2, 1, 0, 7}, 0, {0, 1, 2}, 0, 1},
  };
  for (const Row& r : rows) {
    RaceTestWorld w;
    w.Select(0);
    w.StartRace();
    w.backend.Frame();  // the trackers start
    CarRef car = Opponent(w.manager());
    // Started after the first frame, so the count covers just the entries sent below.
    engine::LogCapture log(w.e.log());
    for (int n : r.entries) Enter(w, car, n);
    SCOPED_TRACE(r.what);
    EXPECT_EQ(car->currentLap, r.lap);
    EXPECT_EQ(car->waypointsInCurrentLap, r.recorded);
    EXPECT_EQ(car->thisCarObject->GetComponent<RaceCarScript>()->lastWaypoint, r.lastWaypoint);
    EXPECT_EQ(log.Count("Waypoint already exists"), r.duplicates);
  }
}

TEST(LapRule, OtherVolumesAndUnreadableNamesAreIgnored) {
  RaceTestWorld w;
  w.StartRace();
  w.backend.Frame();
  CarRef car = Opponent(w.manager());
  // One object has a waypoint's name under another tag, the other has the right tag but no number
  // in its name. Each fails one condition, so both the tag and the number are shown to be
  // required.
  engine::Object& wall = w.e.CreateObject("Waypoint 0");
  wall.SetTag("wall");
  engine::Object& odd = w.e.CreateObject("Waypoint A");
  odd.SetTag("waypoint");
  car->thisCarObject->SendTriggerEnter(wall);
  car->thisCarObject->SendTriggerEnter(odd);
  EXPECT_TRUE(car->waypointsInCurrentLap.empty());
  EXPECT_EQ(car->thisCarObject->GetComponent<RaceCarScript>()->lastWaypoint, -1);
}

TEST(LapRule, TwoLapsOfTenFinishOnTheTwentyFirstAcceptedEntry) {
  RaceTestWorld w({.waypoints = 10});
  w.SelectRaw(2, 0, 0, 2);
  w.StartRace();
  w.backend.Frame();
  RaceManager& m = w.manager();
  CarRef car = Opponent(m);
  int accepted = 0;
  Enter(w, car, 0);
  ++accepted;
  for (int lap = 0; lap < 2 && m.raceWinners.empty(); ++lap) {
    // Nine entries here and the line after them make ten a lap, so 1 + 2 x 10 = 21. The check
    // after the loop shows that the last waypoint alone does not finish the race.
    for (int k = 1; k < 10; ++k) {
      Enter(w, car, k);
      ++accepted;
    }
    EXPECT_TRUE(m.raceWinners.empty());
    Enter(w, car, 0);
    ++accepted;
  }
  EXPECT_EQ(accepted, 21);
  ASSERT_EQ(m.raceWinners.size(), 1u);
  EXPECT_EQ(m.raceWinners[0], car);
}

TEST(Standings, ComputerDriversRaceAtTheirOwnSkillAndTheFieldCatchesUpAsOne) {
  RaceTestWorld w;
  w.Select(30);  // three opponents
  w.StartRace();
  // Long enough to include at least one refresh of the standings and the skills.
  w.RunSeconds(0.3);
  RaceManager& m = w.manager();
  const float level = ComputerSkillForLevel(30);
  std::vector<CarRef> ai;
  for (const CarRef& c : m.raceCars)
    if (c->carType == Car::UserType::AI) ai.push_back(c);
  ASSERT_EQ(ai.size(), 3u);
  auto skill = [&](size_t k) { return ai[k]->thisCarObject->GetComponent<engine::ComputerDriver>()->skill; };
  // On the grid each drives at the level's skill, its car's and its driver's: the drivers one spread apart.
  std::vector<float> drivers, expected;
  for (size_t k = 0; k < ai.size(); ++k) {
    // Taking the car's own share out leaves the level's skill plus the driver's offset, which no
    // longer depends on which car was drawn.
    drivers.push_back(skill(k) - CarSkillOffset(*ai[k], m.allAICars));
    expected.push_back(level + DriverSkillOffset(static_cast<int>(k), 3, kDriverSkillSpread));
  }
  // The test does not assume which car got which driver, so the values are sorted from high to
  // low. The expected list is already in that order, as the offset falls with the driver's number.
  std::sort(drivers.rbegin(), drivers.rend());
  for (size_t k = 0; k < ai.size(); ++k) EXPECT_NEAR(drivers[k], expected[k], 1e-5f) << "driver " << k;
  // Each car's skill before any catching up, kept for measuring the gain and for checking the
  // return to it at the end.
  std::vector<float> own;
  for (size_t k = 0; k < ai.size(); ++k) own.push_back(skill(k));

  // The player three waypoints up the road: the field is behind and every car drives closer to its limit, by
  // the same amount (the leading car's gap), so the cars keep their order and spacing.
  for (int k = 0; k <= 3; ++k) Enter(w, m.myCar, k);
  // The entries above did not move the car, so it is placed at waypoint 3 to make the gap on the
  // road agree with its waypoint progress.
  m.myCar->thisCarObject->SetPosition(WaypointPosition(w.track, 3));
  w.RunSeconds(0.3);
  const float gain = skill(0) - own[0];
  EXPECT_GT(gain, 0);
  // The small addition allows for float rounding at the limit itself.
  EXPECT_LE(gain, RubberBandLimits{}.maxSkillGain + 1e-6f);
  for (size_t k = 0; k < ai.size(); ++k) EXPECT_NEAR(skill(k) - own[k], gain, 1e-5f) << "car " << k;
  // Once the player has finished, every car races on at its own skill.
  DriveLaps(w, m.myCar, m.totalLaps);
  w.RunSeconds(0.3);
  for (size_t k = 0; k < ai.size(); ++k) EXPECT_FLOAT_EQ(skill(k), own[k]);
}

TEST(Standings, ComputerDriversEaseOffAfterLossesInARowOnThatLevelOnly) {
  const struct {
    GAME::LastRace last;
    int losses;
  } rows[] = {{{30, false, 2}, 2}, {{29, false, 3}, 0}, {{30, true, 0}, 0}};
  // The rows are lost twice on level 30, lost on level 29, and won on level 30. Only the first may
  // lower the skill when level 30 is raced next.
  for (const auto& r : rows) {
    RaceTestWorld w;
    w.game().lastRace = r.last;
    w.Select(30);
    w.StartRace();
    w.RunSeconds(0.3);
    RaceManager& m = w.manager();
    // The slowest driver's skill, its car's share taken out.
    float slowest = 1;
    for (const CarRef& c : m.raceCars)
      if (c->carType == Car::UserType::AI)
        slowest = std::min(
            slowest, c->thisCarObject->GetComponent<engine::ComputerDriver>()->skill - CarSkillOffset(*c, m.allAICars));
    // The driver offsets are centred on the level's skill, so the slowest of the three sits half a
    // spread below it. Losses must therefore show as a shift of the whole field.
    EXPECT_NEAR(slowest, ComputerSkillAfterLosses(ComputerSkillForLevel(30), r.losses) - kDriverSkillSpread / 2, 1e-5f)
        << r.last.levelID << (r.last.won ? " won" : " lost");
  }
}

TEST(Standings, RankedFourTimesASecondAndPlayerPositionFollows) {
  RaceTestWorld w;
  w.Select(2);  // three opponents
  w.StartRace();
  w.backend.Frame();
  RaceManager& m = w.manager();
  EXPECT_EQ(m.currentPosition, 1 + AheadOnTheRoad(m, m.myCar)) << "nothing recorded: as the cars stand on the grid";
  CarRef ai = Opponent(m, 1);
  Enter(w, ai, 0);
  Enter(w, ai, 1);
  w.RunSeconds(0.3);
  EXPECT_EQ(m.raceCars[0], ai);
  // The opponent with recorded waypoints is ahead for certain, which makes the player at least
  // second. It is left out of the road count so that it is not counted twice.
  EXPECT_EQ(m.currentPosition, 2 + AheadOnTheRoad(m, m.myCar, {ai}));
}

TEST(Standings, PlayerSecondOfFourLoses) {
  RaceTestWorld w;
  w.Select(2);
  w.StartRace();
  w.backend.Frame();
  RaceManager& m = w.manager();
  CarRef ai = Opponent(m);
  DriveLaps(w, ai, m.totalLaps);
  ASSERT_EQ(m.raceWinners.size(), 1u);
  EXPECT_TRUE(ai->thisCarObject->GetComponent<engine::ComputerDriver>()->pullingOver())
      << "a finished computer car leaves the line; its driver switches the control off once it stands";
  // The computer car has won, but neither panel may open until the player finishes too.
  EXPECT_FALSE(w.ui().wonPanel->activeSelf());
  EXPECT_FALSE(w.ui().lostPanel->activeSelf());
  DriveLaps(w, m.myCar, m.totalLaps);
  EXPECT_EQ(m.raceWinners.size(), 2u);
  EXPECT_EQ(m.myCarEndPosition, 2);
  EXPECT_TRUE(w.ui().lostPanel->activeSelf());
  EXPECT_FALSE(w.ui().wonPanel->activeSelf());
  // The race stays as it finished behind the panel: both finishers keep their laps, the standings theirs.
  EXPECT_EQ(ai->currentLap, m.totalLaps);
  EXPECT_EQ(m.myCar->currentLap, m.totalLaps);
  // The standings refresh again after the finish, and the player must still be second afterwards.
  w.RunSeconds(0.3);
  EXPECT_EQ(m.currentPosition, 2);
  EXPECT_EQ(w.ui().textCurrentLap->text, std::to_string(m.totalLaps) + "/" + std::to_string(m.totalLaps));
  // The result: the finishers with their times, then the others.
  std::vector<FieldPlace> field = m.Field();
  // Finishers come in finishing order with a time; the two cars still on the road follow with an
  // empty time, not zero. The set below shows that no car is listed twice.
  ASSERT_EQ(field.size(), 4u);
  EXPECT_EQ(field[0].car, ai);
  EXPECT_EQ(field[1].car, m.myCar);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(field[k].place, k + 1);
  EXPECT_EQ(field[0].seconds, m.raceWinnerSeconds[0]);
  EXPECT_EQ(field[1].seconds, m.raceWinnerSeconds[1]);
  EXPECT_FALSE(field[2].seconds.has_value());
  EXPECT_FALSE(field[3].seconds.has_value());
  std::set<Car*> everyone;
  for (auto& f : field) everyone.insert(f.car.get());
  EXPECT_EQ(everyone.size(), 4u);
}

TEST(Standings, RightFromTheFirstSecondOfTheNextRace) {
  RaceTestWorld w;
  w.Select(2);
  w.StartRace();
  w.backend.Frame();
  // A pointer rather than a reference, because the second StartRace brings a new manager and it
  // has to be fetched again.
  RaceManager* m = &w.manager();
  // The player's record belongs to the catalog and is used again in the next race, so progress
  // left in it would carry over unless it were cleared.
  CarRef record = m->myCar;
  // The first race: the player gets some way into the lap, then goes home.
  for (int k = 0; k < 3; ++k) Enter(w, record, k);
  w.RunSeconds(0.3);
  // Makes sure the first race left something behind; otherwise the zero checked later would prove
  // nothing.
  ASSERT_GT(record->distanceToPreviousWaypoint, 1);
  w.ui().ButtonMainMenu();
  w.backend.Frame();
  w.StartRace();
  w.backend.Frame();
  m = &w.manager();
  ASSERT_EQ(m->myCar, record);
  EXPECT_EQ(record->distanceToPreviousWaypoint, 0) << "nothing of the last race counts";
  // An opponent crosses the line first and leads; the player crosses it next.
  CarRef ai = Opponent(*m);
  Enter(w, ai, 0);
  w.RunSeconds(0.3);
  ASSERT_EQ(m->currentPosition, 2 + AheadOnTheRoad(*m, record, {ai}));
  // Both cars now have no laps and one waypoint. The tie must not swap them, so the opponent that
  // crossed first stays ahead.
  Enter(w, record, 0);
  w.RunSeconds(0.3);
  EXPECT_EQ(m->currentPosition, 2) << "level on laps and waypoints, the leader keeps its place";
  EXPECT_EQ(m->raceCars[0], ai);
}

TEST(Standings, PlayerFirstWinsAndFinishersStayFinished) {
  RaceTestWorld w;
  w.Select(2);
  w.StartRace();
  w.backend.Frame();
  RaceManager& m = w.manager();
  w.RunSeconds(4.5);  // past the green light
  // A marker value: a win must leave this field untouched, so 7 has to be there still after the
  // finish.
  m.myCarEndPosition = 7;
  DriveLaps(w, m.myCar, m.totalLaps);
  EXPECT_TRUE(w.ui().wonPanel->activeSelf());
  EXPECT_EQ(m.myCarEndPosition, 7);
  EXPECT_EQ(m.myCar->currentLap, m.totalLaps) << "cleared when the player leaves, not behind the panel";
  EXPECT_FALSE(m.myCarController->controllable);
  // Crossing the line again changes nothing.
  DriveLaps(w, m.myCar, m.totalLaps);
  // The second run of laps must not enter the player among the winners again.
  EXPECT_EQ(m.raceWinners.size(), 1u);
  // A computer car finishing behind the panel gets its own time, though the race clock has stopped.
  w.RunSeconds(2);
  // Takes the last car in the list unless that is the player, in which case it takes the first, so
  // it is a computer car either way.
  DriveLaps(w, m.raceCars.back() == m.myCar ? m.raceCars.front() : m.raceCars.back(), m.totalLaps);
  ASSERT_EQ(m.raceWinnerSeconds.size(), 2u);
  EXPECT_EQ(m.raceWinnerSeconds[0], w.ui().RaceSeconds());
  // The first time equals the stopped race clock, while the second includes the 2 s run since. The
  // tolerance allows for time passing in whole frames.
  EXPECT_NEAR(m.raceWinnerSeconds[1], m.raceWinnerSeconds[0] + 2, 0.02);
}

// ---- controls, reset, cameras ----

TEST(Controls, TouchGivesGasAndTiltSteers) {
  RaceTestWorld w;
  w.StartRace();
  RaceManager& m = w.manager();
  engine::CarController& c = *m.myCarController;
  w.e.input().acceleration = {0.3f, 0, -1};
  // Right of halfX and below halfY, since y counts from the bottom: the gas zone. Where the finger
  // goes down picks the pedal, so sliding up to y = 900, outside the zone, keeps the gas on.
  w.e.input().PressPointer({1800, 100});
  w.backend.Frame();
  EXPECT_EQ(c.gas, 1);
  EXPECT_EQ(c.brake, 0);
  EXPECT_FLOAT_EQ(c.steering, 0.3f);
  w.e.input().PressPointer({1800, 900});  // slid up: gas stays
  w.backend.Frame();
  EXPECT_EQ(c.gas, 1);
  w.e.input().ReleasePointer();
  w.backend.Frame();
  EXPECT_EQ(c.gas, 0);
  // Steering comes from the tilt, so lifting the finger does not change it.
  EXPECT_FLOAT_EQ(c.steering, 0.3f);
}

TEST(Controls, StoredSettingsTuneTiltAndGiveAutoGas) {
  RaceTestWorld w;
  // The settings are whole numbers: sensitivity and dead zone in hundredths, the zero point in
  // thousandths. So 200 doubles the tilt, 10 takes off 0.1, and a zero of -100 adds 0.1.
  w.e.settings().SetInt("Kalo_TiltSensitivity", 200);
  w.e.settings().SetInt("Kalo_TiltDeadzone", 10);
  w.e.settings().SetInt("Kalo_TiltZero", -100);
  w.e.settings().SetInt("Kalo_AutoAccelerate", 1);
  w.StartRace();
  engine::CarController& c = *w.manager().myCarController;
  w.e.input().acceleration = {0.25f, 0, -1};  // (0.25 + 0.1 - 0.1) x 2
  w.backend.Frame();
  EXPECT_NEAR(c.steering, 0.5f, 1e-5f);
  EXPECT_EQ(c.gas, 1);                 // no finger, and still gas
  w.e.input().PressPointer({10, 10});  // the brake zone
  w.backend.Frame();
  // Braking overrides the automatic gas, so the two are not on together here.
  EXPECT_EQ(c.gas, 0);
  EXPECT_EQ(c.brake, 1);
}

TEST(Controls, SteerButtonsWithTwoFingersAndTheSettingReachesTheRunningRace) {
  RaceTestWorld w;
  w.StartRace();
  RaceManager& m = w.manager();
  engine::CarController& c = *m.myCarController;
  const float width = static_cast<float>(w.e.screenWidth());
  w.e.input().acceleration = {0.4f, 0, -1};
  // Switched in the settings panel (over the paused race): the race steers by buttons from then on.
  engine::Object* panel = nullptr;
  for (auto* s : w.e.FindComponents<UI_Settings>(true)) panel = &s->object();
  ASSERT_NE(panel, nullptr);
  panel->GetComponent<UI_Settings>()->Open();
  panel->GetComponent<UI_Settings>()->ButtonSteerMode();
  // The button must change both the stored value and the copy held by the running race, as the
  // race is not restarted here.
  EXPECT_EQ(w.e.settings().GetInt("Kalo_SteerMode"), 1);
  EXPECT_EQ(m.steerSettings.mode, SteerSettings::Mode::Buttons);
  panel->GetComponent<UI_Settings>()->Close();
  // The last argument is the finger's id. Fractions of the width pick the button: 0.1 is LEFT, 0.6
  // is BRAKE and 0.9 is GAS.
  w.e.input().PressPointer({width * 0.1f, 20}, 11);  // LEFT
  w.e.input().PressPointer({width * 0.9f, 20}, 12);  // GAS
  w.backend.Frame();
  EXPECT_EQ(c.steering, -1);  // the tilt no longer steers
  EXPECT_EQ(c.gas, 1);
  // Lifting finger 11 by its id centres the steering, while finger 12 keeps the gas on. Unlike
  // automatic gas, a held GAS stays on beside the brake.
  w.e.input().ReleasePointer(11);
  w.e.input().PressPointer({width * 0.6f, 20}, 13);  // BRAKE, GAS still held
  w.backend.Frame();
  EXPECT_EQ(c.steering, 0);
  EXPECT_EQ(c.gas, 1);
  EXPECT_EQ(c.brake, 1);
}

TEST(Controls, BadStoredSettingsFallBackWithOneErrorLineEach) {
  RaceTestWorld w;
  // Each setting is wrong in its own way: an unknown mode, a value far too large, text where a
  // number belongs, and a negative number.
  w.e.settings().SetInt("Kalo_SteerMode", 7);
  w.e.settings().SetInt("Kalo_TiltSensitivity", 100000);
  w.e.settings().SetString("Kalo_TiltDeadzone", "wide");
  w.e.settings().SetInt("Kalo_Quality", -1);
  engine::LogCapture cap(w.e.log());
  PlayerSettings s = PlayerSettings::Load(w.e);
  EXPECT_EQ(s.steerMode, 0);
  EXPECT_EQ(s.tiltSensitivity, 100);
  EXPECT_EQ(s.tiltDeadzone, 0);
  EXPECT_EQ(s.quality, PlayerSettings::kQualityDefault);
  EXPECT_EQ(cap.CountContaining("Kalo_SteerMode"), 1);
  EXPECT_EQ(cap.CountContaining("Kalo_TiltSensitivity"), 1);
  EXPECT_EQ(cap.CountContaining("Kalo_TiltDeadzone"), 1);
  EXPECT_EQ(cap.CountContaining("Kalo_Quality"), 1);
  // Four in total, so no setting is reported twice and the load adds no other error.
  EXPECT_EQ(cap.Count(engine::LogLevel::Error), 4);
}

TEST(Controls, CalibrateMakesTheCurrentHoldStraightAhead) {
  RaceTestWorld w;
  w.StartRace();
  engine::CarController& c = *w.manager().myCarController;
  UI_Settings* settings = w.e.FindComponents<UI_Settings>(true).front();
  w.e.input().acceleration = {0.3f, 0, -1};
  settings->Open();
  settings->ButtonCalibrate();
  settings->Close();
  // A tilt of 0.3 is stored as 300 thousandths. It is then subtracted from each reading, so a tilt
  // of 0.5 steers 0.5 - 0.3 = 0.2.
  EXPECT_EQ(w.e.settings().GetInt("Kalo_TiltZero"), 300);
  w.backend.Frame();
  EXPECT_NEAR(c.steering, 0, 1e-5f);
  w.e.input().acceleration = {0.5f, 0, -1};
  w.backend.Frame();
  EXPECT_NEAR(c.steering, 0.2f, 1e-5f);
}

TEST(ResetCar, LiftsAtTheStartAndPutsBackAtTheLastWaypoint) {
  RaceTestWorld w;
  w.StartRace();
  w.backend.Frame();
  RaceManager& m = w.manager();
  engine::Object& car = *m.playerCarObject;
  Vec3 before = car.Position();
  // No waypoint has been entered yet, so there is no place to go back to and the car rises by 3
  // where it is.
  m.ResetCar();
  EXPECT_FLOAT_EQ(car.Position().x, before.x);
  EXPECT_FLOAT_EQ(car.Position().y, before.y + 3);
  EXPECT_FLOAT_EQ(car.Position().z, before.z);

  // Leaves waypoint 7 as the last one. The next after it wraps round to 0, which is where the car
  // must face.
  for (int k = 0; k < 8; ++k) Enter(w, m.myCar, k);
  m.ResetCar();
  Vec3 wp7 = w.e.Find(kalo::names::WaypointName(7))->Position();
  EXPECT_NEAR(engine::Distance(car.Position(), wp7 + Vec3{0, 3, 0}), 0, 1e-4f);
  EXPECT_TRUE(FacesTowards(car, w.e.Find(kalo::names::WaypointName(0))->Position()));

  // A new lap up to waypoint 3: back there, facing waypoint 4.
  for (int k = 0; k <= 3; ++k) Enter(w, m.myCar, k);
  // The first 0 of this run closed the full lap and opened a new one, so the last waypoint is now
  // 3 and not the 7 of the lap before.
  ASSERT_EQ(m.myCar->currentWaypoint, 3);
  m.ResetCar();
  EXPECT_NEAR(engine::Distance(car.Position(), w.e.Find(kalo::names::WaypointName(3))->Position() + Vec3{0, 3, 0}), 0,
              1e-4f);
  EXPECT_TRUE(FacesTowards(car, w.e.Find(kalo::names::WaypointName(4))->Position()));
}

TEST(Cameras, ThreePressesReturnToTheStartingFraming) {
  RaceTestWorld w;
  w.StartRace();
  RaceManager& m = w.manager();
  // Steps through framings 0, 1, 2 and back to 0, with distances 4.5, 1.6, 5 and 4.5. Distance and
  // height must both return to their starting values.
  m.ChangeCamera();
  EXPECT_FLOAT_EQ(m.vehicleCamera->distance, 1.6f);
  EXPECT_FLOAT_EQ(m.vehicleCamera->height, 0.9f);
  m.ChangeCamera();
  EXPECT_FLOAT_EQ(m.vehicleCamera->distance, 5);
  m.ChangeCamera();
  EXPECT_EQ(m.currentCamera, 0);
  EXPECT_FLOAT_EQ(m.vehicleCamera->distance, 4.5f);
  EXPECT_FLOAT_EQ(m.vehicleCamera->height, 2.0f);
}

}  // namespace
}  // namespace kalo::testing
