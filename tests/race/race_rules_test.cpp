/*
 * Pins down the race rules with tables of inputs and expected results: which cars race, how they
 * are tuned, how skill bends to the gap, how laps and standings are counted, and how touches and
 * tilt become controls. Most tests call the rule functions directly with plain values and need no
 * engine. Where state carries over between calls, as in the touch zones, the nitro charge and a
 * car's lap record, the steps of a test build on each other and their order matters. The last part
 * instead builds a simulated car from the catalog's values and times it, so it also covers the way
 * from a rating through the tuning values to the physics.
 */
#include "race/race_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <span>

#include "data/car_catalog.h"
#include "data/game_data.h"
#include "platform/engine/log.h"
#include "platform/physics/testing/scenarios.h"

namespace kalo {
namespace {

// The design's balance table, row by row: a changed pool or a changed order (which car a random index
// picks) is a change of the game's balance and must be made here too.
TEST(Roster, PoolsFollowTheDifficultyTable) {
  struct Row {
    int difficulty;
    std::vector<int32_t> pool;
  };
  // Difficulties 0 to 20 have their own rows. The last three, 21, -1 and 1000, lie outside that
  // range on both sides and expect one shared fallback, cars 0 to 5, so an unknown difficulty
  // still yields a race.
  const Row rows[] = {
      {0, {0, 1}},
      {1, {1}},
      {2, {1, 2, 0}},
      {3, {2, 3}},
      {4, {2, 3}},
      {5, {3, 4}},
      {6, {1, 2, 3, 4}},
      {7, {3, 4, 5, 6}},
      {8, {3, 4, 5, 6}},
      {9, {3, 4, 5, 6}},
      {10, {3, 4, 5, 6}},
      {11, {3, 4, 5, 6}},
      {12, {4, 5, 6, 7}},
      {13, {4, 5, 6, 7}},
      {14, {7, 8, 9}},
      {15, {3, 4, 5, 6, 7, 8, 9}},
      {16, {3, 4, 5, 6, 7, 8, 9}},
      {17, {3, 4, 5, 6, 7, 8, 9}},
      {18, {8, 9}},
      {19, {8, 9}},
      {20, {8, 9}},
      {21, {0, 1, 2, 3, 4, 5}},
      {-1, {0, 1, 2, 3, 4, 5}},
      {1000, {0, 1, 2, 3, 4, 5}},
  };
  for (const Row& r : rows) EXPECT_EQ(RosterForDifficulty(r.difficulty), r.pool) << "difficulty " << r.difficulty;
}

// What the table cannot see: every level of the career, including one added later, races a pool of cars
// that exist in the catalog, each at most once (a repeat would weigh the draw towards that car).
TEST(Roster, EveryLevelRacesAPoolOfDistinctCatalogCars) {
  std::span<const LevelSpec> levels = LevelCatalog();
  for (size_t i = 0; i < levels.size(); ++i) {
    std::vector<int32_t> pool = RosterForDifficulty(levels[i].difficulty);
    // The trace adds the level, counted from 1, to a failure in this pass; the index i itself
    // counts from 0.
    SCOPED_TRACE("LEVEL " + std::to_string(i + 1));
    EXPECT_FALSE(pool.empty());
    std::set<int32_t> seen;
    for (int32_t id : pool) {
      // The sign is tested first because a negative id cast to size_t would become a huge number;
      // the && also keeps the cast from being reached for one.
      EXPECT_TRUE(id >= 0 && static_cast<size_t>(id) < CarCatalog().size()) << "car " << id;
      // insert() reports false in its second member when the id was in the set already, which is
      // how a repeat shows up.
      EXPECT_TRUE(seen.insert(id).second) << "car " << id << " twice";
    }
  }
}

// The catalog's cars driven by the player, against the tuning table of the game's design.
TEST(CarValues, PlayerCarsMatchTheTuningTable) {
  GameData data;
  data.AddDefaultCars();
  struct Row {
    int id;
    int maxSpeed, engineTorque, brakeTorque, steerAngle, nitro;
  };
  const Row rows[] = {
      {0, 300, 6000, 4000, 35, 0},     {1, 350, 7000, 5600, 28, 30},  {2, 450, 9000, 7200, 49, 50},
      {3, 500, 10000, 8000, 49, 70},   {4, 500, 10000, 8800, 49, 80}, {5, 600, 12000, 9600, 56, 100},
      {6, 650, 13000, 14400, 21, 20},  {7, 750, 15000, 8000, 28, 80}, {8, 800, 16000, 13600, 70, 150},
      {9, 900, 18000, 14400, 98, 180},
  };
  for (const Row& r : rows) {
    // Takes a copy, so that changing the type below does not touch the car held by the game data.
    // The dereference relies on each id in the table being in the default cars.
    Car car = *data.GetCarById(r.id);
    car.carType = Car::UserType::PLAYER;
    CarValues v = CarValuesFor(car);
    SCOPED_TRACE("car " + std::to_string(r.id));
    EXPECT_FALSE(v.computerCar);
    // The values are floating point; rounding to the nearest whole number lets them be compared
    // with the table without failing on a tiny arithmetic error.
    EXPECT_EQ(std::lround(v.maxSpeed), r.maxSpeed);
    EXPECT_EQ(std::lround(v.engineTorque), r.engineTorque);
    EXPECT_EQ(std::lround(v.brakeTorque), r.brakeTorque);
    EXPECT_EQ(std::lround(v.steerAngle), r.steerAngle);
    EXPECT_EQ(std::lround(v.nitroPush), r.nitro);
  }
}

// Speed and torque still scale with the car's rating, while brakes and steering are the same for
// each computer car. A rating of 6, for example, gives 6 / 10 x 500 = 300 for speed and 6 / 10 x
// 10000 = 6000 for torque.
TEST(CarValues, ComputerCarsKeepSpeedButGetFixedBrakesAndSteering) {
  GameData data;
  data.AddDefaultCars();
  for (const CarRef& c : data.cars) {
    Car car = *c;
    car.carType = Car::UserType::AI;
    CarValues v = CarValuesFor(car);
    EXPECT_TRUE(v.computerCar);
    EXPECT_EQ(v.brakeTorque, 7200);  // car 6 would brake with 14400 as the player's
    EXPECT_EQ(v.steerAngle, 63);
    EXPECT_FLOAT_EQ(v.maxSpeed, (c->topSpeed / 10.0f) * 500.0f);
    EXPECT_FLOAT_EQ(v.engineTorque, (c->topSpeed / 10.0f) * 10000.0f);
  }
}

// Level arguments are indexes from 0, while the messages partly speak of levels from 1: index 29
// is level 30. The rows fix the values at the ends of the stages, including the jump from 0.55 at
// index 29 to 0.63 at index 30, and the loop then checks the whole range for bounds and direction.
TEST(ComputerSkill, CloseFromTheFirstLevelThenCloserToTheLimitWithinItsRange) {
  const std::pair<int, float> rows[] = {{0, 0.45f},
                                        {9, 0.5f},
                                        {29, 0.55f},
                                        {30, 0.63f},
                                        {49, 0.65f},
                                        // Outside the catalog: its nearest level's.
                                        {-3, 0.45f},
                                        {75, 0.65f}};
  for (auto [level, skill] : rows) EXPECT_FLOAT_EQ(ComputerSkillForLevel(level), skill) << level;
  float before = 0;
  for (int level = 0; level < 50; ++level) {
    float s = ComputerSkillForLevel(level);
    EXPECT_GE(s, 0.0f) << level;
    // The default rubber band adds at most 0.15, so a base skill of 0.75 ends at 0.9 and still
    // stays under the full skill of 1.
    EXPECT_LE(s, 0.75f) << "room left for the catch-up below the cars' limit, level " << level;
    if (level < 10) {
      EXPECT_GE(s, 0.4f) << "rivals near the player from the first level, level " << level;
      EXPECT_LE(s, 0.5f) << "the first ten levels stay winnable at the first try, level " << level;
    } else if (level > 10 && level < 30) {
      // Compares with the previous index, starting with 11 against 10. Index 10 itself is held
      // only to the general bounds, and so are the indexes from 30 on, which makes the step
      // between the stages free to change.
      EXPECT_GE(s, before) << "levels 11-30 only climb, level " << level;
    }
    before = s;
  }
}

TEST(ComputerSkill, TheFieldSpreadsByItsCarsAndDrivers) {
  // Drivers: the first always half the spread above, the last half below, evenly between.
  const struct {
    int driver, drivers;
    float offset;
  } drivers[] = {{0, 1, 0.05f}, {0, 2, 0.05f},  {1, 2, -0.05f}, {0, 3, 0.05f},
                 {1, 3, 0},     {2, 3, -0.05f}, {5, 3, -0.05f}, {-1, 3, 0.05f}};
  // With a spread of 0.1 the offsets run from +0.05 to -0.05. Driver 1 of 3 sits half-way: 0.05 -
  // 0.1 x 1 / 2 = 0. A driver number outside the field takes the nearest end, so 5 of 3 counts as
  // the last and -1 as the first.
  for (const auto& d : drivers)
    EXPECT_NEAR(DriverSkillOffset(d.driver, d.drivers, 0.1f), d.offset, 1e-6f) << d.driver << " of " << d.drivers;
  // Cars: by the mean of their three ratings against the pool's mean; a pool of one car changes nothing.
  auto car = [](float top, float handling, float brakes) {
    // The constructor takes id, name, price, top speed, nitro, handling and brakes in that order;
    // the price and the nitro are left at 0 because only the three ratings matter here.
    return std::make_shared<Car>(0, "", 0, top, 0, handling, brakes);
  };
  CarRef slow = car(7, 4, 7), fast = car(10, 7, 13);  // means 6 and 10
  const std::vector<CarRef> pool{slow, fast};
  // The pool's mean is (6 + 10) / 2 = 8, so the slow car is 2 points below it and gets -2 x 0.05 =
  // -0.1; the fast car gets the same amount upwards.
  EXPECT_FLOAT_EQ(CarSkillOffset(*slow, pool, 0.05f), -0.1f);
  EXPECT_FLOAT_EQ(CarSkillOffset(*fast, pool, 0.05f), 0.1f);
  EXPECT_FLOAT_EQ(CarSkillOffset(*slow, {slow}, 0.05f), 0);
  // An empty pool has no mean to compare with, and the offset must come out as 0 rather than as
  // the result of a division by zero.
  EXPECT_FLOAT_EQ(CarSkillOffset(*slow, {}, 0.05f), 0);
  EXPECT_FLOAT_EQ(CarSkillOffset(*car(NAN, 1, 1), pool, 0.05f), 0) << "a rating that is not a number counts nothing";
}

// Each loss takes 0.04 off: one loss turns 0.6 into 0.56 and four turn it into 0.44, where nine
// losses end as well. A negative count reads as no loss, and the result stops at 0, as 0.05 - 3 x
// 0.04 would fall below it.
TEST(ComputerSkill, EasesOffWithEachLossInARowUpToFour) {
  const struct {
    float skill;
    int losses;
    float eased;
  } rows[] = {{0.6f, 0, 0.6f},  {0.6f, 1, 0.56f}, {0.6f, 4, 0.44f},
              {0.6f, 9, 0.44f}, {0.6f, -2, 0.6f}, {0.05f, 3, 0.0f}};
  for (const auto& r : rows) EXPECT_NEAR(ComputerSkillAfterLosses(r.skill, r.losses), r.eased, 1e-5f) << r.losses;
}

TEST(RubberBand, SkillFollowsTheGapWithinItsLimits) {
  // A negative gap means the computer car is behind and gains skill; a positive one means it is
  // ahead and loses some. The correction grows in proportion up to the span: 75 m behind is half
  // of 150 m, so half of 0.15 is added and 0.5 becomes 0.575. A gap that is not finite adds
  // nothing, unlike a merely huge one, which gets the full correction. A base that is not a number
  // counts as 0, which leaves just the 0.15.
  const RubberBandLimits limits;  // 150 m, +0.15 behind, -0.1 ahead
  const struct {
    float base, gap, skill;
  } rows[] = {
      {0.5f, 0, 0.5f},        {0.5f, -75, 0.575f},
      {0.5f, -150, 0.65f},    {0.5f, -900, 0.65f},  // far behind: no more than the limit
      {0.5f, 75, 0.45f},      {0.5f, 150, 0.4f},
      {0.5f, 5000, 0.4f},     {0.95f, -150, 1.0f},  // never past the car's limit
      {0.05f, 150, 0.0f},     {0.5f, NAN, 0.5f},
      {0.5f, INFINITY, 0.5f}, {NAN, -150, 0.15f},
  };
  for (const auto& r : rows)
    EXPECT_NEAR(RubberBandSkill(r.base, r.gap, limits), r.skill, 1e-5f) << r.base << " " << r.gap;
  RubberBandLimits off;
  // A span of zero switches the correction off altogether, so the base skill comes back unchanged
  // even for a car 150 m behind.
  off.span = 0;
  EXPECT_FLOAT_EQ(RubberBandSkill(0.5f, -150, off), 0.5f);
}

TEST(RaceDistance, LapsWaypointsAndTheStretchAhead) {
  // A 40 m square: waypoints at the corners, 10 m apart.
  const std::vector<engine::Vec3> path{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  // The distance is whole laps of 40 m, plus the path up to the last waypoint, plus the projection
  // on the next stretch: two laps, waypoint 1 and 5 m make 80 + 10 + 5 = 95. From waypoint 3 the
  // next stretch closes the loop back to waypoint 0, so z = 2 is 8 m along it and gives 38. The
  // projection is held between the two ends of its stretch, so leaving the road cannot add or take
  // away more than that.
  const struct {
    int lap, waypoint;
    engine::Vec3 at;
    double metres;
  } rows[] = {
      {0, 0, {-5, 0, 0}, 0},  // on the grid behind the first waypoint
      {0, 0, {4, 0, 1}, 4},   // projected on the stretch to the next waypoint
      {0, 1, {10, 0, 3}, 13},   {0, 3, {0, 0, 2}, 38},
      {0, 2, {-20, 0, 10}, 30},  // overshot the next waypoint: no further than it
      {0, 2, {30, 0, 10}, 20},   // backwards from its last waypoint: no less than it
      {2, 1, {10, 0, 5}, 95},    // two whole laps on
      {1, 9, {4, 0, 0}, 44},     // a waypoint the path does not have counts as the first
  };
  for (const auto& r : rows)
    EXPECT_NEAR(RaceDistance(r.lap, r.waypoint, r.at, path), r.metres, 1e-4) << r.lap << "/" << r.waypoint;
  // A path of one point has no stretch to project on and no length, so even three laps amount to
  // 0.
  EXPECT_EQ(RaceDistance(3, 0, {1, 0, 1}, {{0, 0, 0}}), 0);
}

TEST(WaypointNames, NumberIsReadAfterRemovingTheWord) {
  struct Row {
    const char* name;
    bool ok;
    int number;
  };
  // Every occurrence of the word is removed and the spaces around the rest are dropped; what
  // remains must be one whole number. A bare "3" therefore passes, while "1 2" and "2a" do not.
  // The word is matched with its capital letter, and a number too large for 32 bits is refused
  // instead of being cut short.
  const Row rows[] = {
      {"Waypoint 0", true, 0},
      {"Waypoint 7", true, 7},
      {"Waypoint7", true, 7},
      {" Waypoint 12 ", true, 12},
      {"WaypointWaypoint 3", true, 3},
      {"Waypoint -1", true, -1},
      {"3", true, 3},
      {"Waypoint ", false, 0},
      {"Waypoint x", false, 0},
      {"Waypoint 1 2", false, 0},
      {"waypoint 4", false, 0},
      {"Waypoint 99999999999", false, 0},
      {"Waypoint 2a", false, 0},
      {"", false, 0},
  };
  for (const Row& r : rows) {
    // A value that no row expects, so an accepted name whose number was never written would fail
    // the comparison. The content of n is not checked after a refusal.
    int32_t n = -99;
    EXPECT_EQ(ReadWaypointNumber(r.name, n), r.ok) << '"' << r.name << '"';
    if (r.ok) {
      EXPECT_EQ(n, r.number) << '"' << r.name << '"';
    }
  }
}

// The second argument of AcceptsWaypoint is the last waypoint taken, with -1 for none yet. Only
// its successor or waypoint 0 is accepted: after 5, the 0 passes but the 4 does not. Accepting 0
// does not by itself close a lap; that also takes the full count, so 9 of 10 recorded waypoints
// are not enough.
TEST(LapRule, NextWaypointOrZeroOnly) {
  EXPECT_TRUE(AcceptsWaypoint(0, -1));
  EXPECT_FALSE(AcceptsWaypoint(1, -1));
  EXPECT_TRUE(AcceptsWaypoint(1, 0));
  EXPECT_FALSE(AcceptsWaypoint(2, 0));
  EXPECT_TRUE(AcceptsWaypoint(0, 5));
  EXPECT_FALSE(AcceptsWaypoint(4, 5));
  EXPECT_TRUE(ClosesLap(0, 10, 10));
  EXPECT_FALSE(ClosesLap(0, 9, 10));
  EXPECT_FALSE(ClosesLap(3, 10, 10));
  EXPECT_FALSE(HasFinished(1, 2));
  EXPECT_TRUE(HasFinished(2, 2));
}

TEST(CarLapState, DuplicateWaypointIsLoggedAndChangesNothing) {
  engine::Log log;
  // The capture has to exist before the waypoints are added, since the test reads the message from
  // it afterwards.
  engine::LogCapture capture(log);
  Car car(0, "Hydra", 0, 6, 0, 5, 5);
  car.AddWaypointForLap(0, log);
  car.AddWaypointForLap(1, log);
  car.AddWaypointForLap(0, log);
  EXPECT_EQ(car.waypointsInCurrentLap, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(car.currentWaypoint, 1);
  EXPECT_EQ(capture.Count("Waypoint already exists"), 1);
  // Reading the first line also shows that the two regular waypoints before the duplicate logged
  // nothing.
  EXPECT_EQ(capture.lines()[0].level, engine::LogLevel::Debug);
  // A new lap empties the record, so the same waypoints can be taken again, but it leaves
  // currentWaypoint where it was.
  car.IncreaseLap();
  EXPECT_EQ(car.currentLap, 1);
  EXPECT_TRUE(car.waypointsInCurrentLap.empty());
  EXPECT_EQ(car.currentWaypoint, 1);
}

// Fills the ranking keys directly instead of driving the car through its waypoints, so a test can
// combine them freely. A recorded count of 3 stores the waypoints 0, 1 and 2; currentWaypoint is
// not set.
CarRef Racer(const char* name, int lap, int recorded, float distance, bool player = false) {
  auto c = std::make_shared<Car>(0, name, 0, 6, 0, 5, 5);
  c->currentLap = lap;
  for (int i = 0; i < recorded; ++i) c->waypointsInCurrentLap.push_back(i);
  c->distanceToPreviousWaypoint = distance;
  c->carType = player ? Car::UserType::PLAYER : Car::UserType::AI;
  return c;
}

// Joins the names without a separator. With the one-letter names used below, a whole order reads
// as a short string such as "Pab".
std::string Names(const std::vector<CarRef>& cars) {
  std::string s;
  for (auto& c : cars) s += c->carName;
  return s;
}

TEST(Ranking, KeysAreLapThenWaypointsThenDistanceAndTiesKeepOrder) {
  struct Row {
    const char* what;
    std::vector<CarRef> cars;
    const char* order;
    int playerPosition;
  };
  std::vector<Row> rows;
  rows.push_back({"all equal at the start: added order",
                  {Racer("P", 0, 0, 0, true), Racer("a", 0, 0, 0), Racer("b", 0, 0, 0)},
                  "Pab",
                  1});
  rows.push_back({"lap beats waypoints", {Racer("P", 0, 5, 9, true), Racer("a", 1, 0, 0)}, "aP", 2});
  rows.push_back({"waypoints beat distance", {Racer("P", 1, 2, 50, true), Racer("a", 1, 3, 1)}, "aP", 2});
  rows.push_back(
      {"larger distance first", {Racer("a", 1, 3, 4), Racer("P", 1, 3, 7, true), Racer("b", 1, 3, 5)}, "Pba", 1});
  rows.push_back({"equal on all keys: previous order",
                  {Racer("b", 2, 1, 3), Racer("a", 2, 1, 3), Racer("P", 0, 0, 0, true)},
                  "baP",
                  3});
  // Positions count from 1, which leaves 0 free to say that the list holds no player.
  rows.push_back({"no player", {Racer("a", 0, 0, 0), Racer("b", 0, 1, 0)}, "ba", 0});
  for (const Row& r : rows) {
    // Copies the pointers and not the cars, so the comparison at the end of the pass notices a
    // reordered input list but not a change inside a car.
    std::vector<CarRef> before = r.cars;
    std::vector<CarRef> ranked = RankCars(r.cars);
    EXPECT_EQ(Names(ranked), r.order) << r.what;
    EXPECT_EQ(PlayerPosition(ranked), r.playerPosition) << r.what;
    EXPECT_EQ(Names(r.cars), Names(before)) << r.what << ": the input list is left alone";
  }
}

TEST(Ranking, CarsEqualOnTheKeysRankAsTheyStandOnTheRoad) {
  CarRef p = Racer("P", 0, 0, 0, true), a = Racer("a", 0, 0, 0), b = Racer("b", 0, 0, 0), c = Racer("c", 1, 0, 0);
  // On the grid (behind waypoint 0: negative), a lap ahead counts first whatever the road says.
  std::map<const Car*, double> along{{p.get(), -12}, {a.get(), -4}, {b.get(), -20}, {c.get(), -30}};
  // Car c leads by its lap although it stands furthest back at -30. The other three are equal on
  // the keys and follow their place on the road: a at -4, P at -12, b at -20, which puts the
  // player third.
  std::vector<CarRef> ranked = RankCars({p, a, b, c}, along);
  EXPECT_EQ(Names(ranked), "caPb");
  EXPECT_EQ(PlayerPosition(ranked), 3);
  // A car the road does not place keeps its place among its equals.
  along.erase(a.get());
  // The input order differs from the call above: a comes first here and stays there without an
  // entry, while P at -12 still ranks before b at -20.
  EXPECT_EQ(Names(RankCars({a, p, b}, along)), "aPb");
  // Where a car stands along the stretch from its last waypoint: behind it negative, on the level only.
  const std::vector<engine::Vec3> path{{0, 0, 0}, {0, 0, 100}, {100, 0, 100}};
  // Height and sideways offset do not count, only the 8 m behind the waypoint. Unlike
  // RaceDistance, which gives 0 for a car on the grid, this keeps the negative value, and so cars
  // waiting behind the line can be told apart.
  EXPECT_FLOAT_EQ(AlongStretch(0, {3, 5, -8}, path), -8);
  EXPECT_FLOAT_EQ(AlongStretch(0, {0, 0, 40}, path), 40);
  EXPECT_FLOAT_EQ(AlongStretch(1, {30, 0, 90}, path), 30);
  EXPECT_FLOAT_EQ(AlongStretch(7, {0, 0, 40}, path), 40) << "an unknown waypoint reads as waypoint 0";
}

TEST(Pedals, BottomThirdSplitsGasAndBrake) {
  // A 1080 x 1920 screen: halfX 540, halfY 640.
  const Pedals gas{1, 0, 0}, brake{0, 1, 0}, none{};
  struct Row {
    const char* what;
    bool held;
    engine::Vec2 at;
    Pedals previous;
    Pedals expected;
  };
  // Heights are measured from the bottom of the screen. A finger strictly inside a lower corner
  // sets its pedal and releases the other; on a dividing line or higher up, the previous pedals
  // are kept, so a thumb may drift without losing the gas. Lifting the finger clears all three
  // values, whatever they were.
  const Row rows[] = {
      {"lower right: gas", true, {900, 100}, none, gas},
      {"lower left: brake", true, {100, 100}, gas, brake},
      {"slid up into the upper two thirds: gas stays", true, {900, 1200}, gas, gas},
      {"on the middle line: unchanged", true, {540, 100}, brake, brake},
      {"exactly at a third: unchanged", true, {900, 640}, none, none},
      {"no finger: all zero", false, {900, 100}, {1, 1, 1}, none},
  };
  for (const Row& r : rows) EXPECT_EQ(PedalsFor(r.held, r.at, 540, 640, r.previous), r.expected) << r.what;
}

TEST(TiltSteering, SensitivityDeadZoneAndZeroTable) {
  struct Row {
    const char* what;
    float tilt;
    SteerSettings s;
    float expected;
  };
  SteerSettings plain, keen, dz, zeroed;
  keen.sensitivity = 2;
  dz.deadzone = 0.1f;
  zeroed.zero = 0.2f;
  SteerSettings all = keen;
  all.deadzone = 0.1f;
  all.zero = -0.1f;
  // The zero is subtracted first, then the dead zone, and only then comes the sensitivity, with
  // the result held between -1 and 1. The order shows in the row with all three: scaling before
  // the dead zone would give 0.35 x 2 - 0.1 = 0.6 instead of 0.5. Taking the dead zone off, rather
  // than only ignoring tilts inside it, avoids a jump at its edge.
  const Row rows[] = {
      {"defaults: the tilt itself", 0.3f, plain, 0.3f},
      {"defaults: left as well", -0.45f, plain, -0.45f},
      {"defaults: beyond full lock clamps", 1.6f, plain, 1},
      {"sensitivity doubles", 0.3f, keen, 0.6f},
      {"sensitivity clamps at full lock", -0.7f, keen, -1},
      {"inside the dead zone: straight", 0.09f, dz, 0},
      {"on the dead zone's edge: straight", -0.1f, dz, 0},
      {"beyond it: grows from zero at the edge", 0.3f, dz, 0.2f},
      {"the calibrated hold is straight ahead", 0.2f, zeroed, 0},
      {"measured from the calibrated hold", 0.5f, zeroed, 0.3f},
      {"all three: (0.25 + 0.1 - 0.1) x 2", 0.25f, all, 0.5f},
      {"all three: inside the dead zone around the zero", -0.15f, all, 0},
      {"a broken sensor reads straight", std::nanf(""), plain, 0},
  };
  for (const Row& r : rows) EXPECT_NEAR(TiltSteering(r.tilt, r.s), r.expected, 1e-5f) << r.what;
}

// Braking wins over the automatic gas, so the two are not pressed together. With the option off,
// the pedals pass through unchanged.
TEST(AutoAccelerate, GasHeldUnlessBraking) {
  const Pedals none{}, gas{1, 0, 0}, brake{0, 1, 0};
  EXPECT_EQ(AutoAccelerate(none, true), gas);
  EXPECT_EQ(AutoAccelerate(gas, true), gas);
  EXPECT_EQ(AutoAccelerate(brake, true), brake);
  EXPECT_EQ(AutoAccelerate(none, false), none);
  EXPECT_EQ(AutoAccelerate(brake, false), brake);
}

engine::Pointer Finger(int64_t id, engine::Vec2 at, bool held = true) {
  engine::Pointer p;
  p.id = id;
  p.position = at;
  p.held = held;
  return p;
}

TEST(ButtonSteering, EachFingerHoldsItsOwnControl) {
  // A 1600 x 900 screen: quarters of 400, the bottom third below 300.
  std::map<int64_t, TouchZone> chosen;
  struct Step {
    const char* what;
    std::vector<engine::Pointer> fingers;
    float steering;
    Pedals pedals;
  };
  // The steps share one map of finger ids to zones, so their order matters. From left to right the
  // quarters are LEFT, RIGHT, BRAKE and GAS. Finger 2 keeps GAS at height 600 only because it
  // landed on it earlier, whereas finger 5 first touches at 800 and has no zone to keep. A finger
  // missing from a step no longer holds anything: when 2 and 3 are gone, both pedals are released.
  const Step steps[] = {
      {"no finger: nothing", {}, 0, {}},
      {"left thumb on LEFT", {Finger(1, {100, 100})}, -1, {}},
      {"and the right thumb on GAS", {Finger(1, {100, 100}), Finger(2, {1500, 100})}, -1, {1, 0, 0}},
      {"the left thumb slides onto RIGHT", {Finger(1, {500, 100}), Finger(2, {1500, 100})}, 1, {1, 0, 0}},
      {"the right thumb slides up: still GAS", {Finger(1, {500, 100}), Finger(2, {1500, 600})}, 1, {1, 0, 0}},
      {"a third finger on BRAKE", {Finger(1, {500, 100}), Finger(2, {1500, 600}), Finger(3, {900, 50})}, 1, {1, 1, 0}},
      {"LEFT and RIGHT at once cancel", {Finger(1, {500, 100}), Finger(4, {10, 10})}, 0, {}},
      {"a finger that lands high holds nothing", {Finger(5, {100, 800})}, 0, {}},
      {"a lifted finger holds nothing", {Finger(5, {100, 100}, false)}, 0, {}},
  };
  for (const Step& s : steps) {
    ButtonControls c = ButtonControlsFor(s.fingers, 1600, 300, chosen);
    EXPECT_EQ(c.steering, s.steering) << s.what;
    EXPECT_EQ(c.pedals, s.pedals) << s.what;
  }
}

// Charge steps of 0.05 s: how many steps until a condition holds.
int StepsUntil(float& charge, bool burning, bool (*done)(float)) {
  int steps = 0;
  // The condition is tested before the first step, so a charge that meets it already takes 0
  // steps. The cap ends the loop if the condition is never met, and the count it returns is then
  // far outside the timings the tests allow.
  while (!done(charge) && steps < 100000) {
    charge = NitroChargeStep(charge, burning);
    ++steps;
  }
  return steps;
}

TEST(NitroCharge, TimingsOfChargeAndBurn) {
  // From empty, nitro can first fire a little over 5 s later.
  float charge = 0;
  // Charging adds about 0.001 a step, which is the rate that brings 2000 steps to a charge of 2.
  // The comparison is strict, so reaching the start charge exactly is not yet enough.
  int steps = StepsUntil(charge, false, [](float c) { return c > kNitroStartCharge; });
  EXPECT_GE(steps * 0.05, 5.0);
  EXPECT_LE(steps * 0.05, 5.2);
  // A burn from 0.5 lasts about 2.5 s.
  charge = 0.5f;
  steps = StepsUntil(charge, true, [](float c) { return c <= 0; });
  // Burning takes about 0.01 a step, so 0.5 lasts some 50 steps. The tolerance leaves room for one
  // step more or less from rounding.
  EXPECT_NEAR(steps * 0.05, 2.5, 0.06);
  // 100 s without nitro bank a charge of 2; a burn then lasts about 10 s, the gauge falling only after 5.
  charge = 0;
  for (int n = 0; n < 2000; ++n) charge = NitroChargeStep(charge, false);
  EXPECT_NEAR(charge, 2.0f, 0.01f);
  EXPECT_FALSE(GaugeShowsCharge(charge));
  int untilGauge = StepsUntil(charge, true, [](float c) { return GaugeShowsCharge(c); });
  EXPECT_NEAR(untilGauge * 0.05, 5.0, 0.1);
  // StepsUntil changes the charge it is given, so this burn goes on from where the gauge began to
  // fall; only the sum of both counts is the length of the whole burn.
  int rest = StepsUntil(charge, true, [](float c) { return c <= 0; });
  EXPECT_NEAR((untilGauge + rest) * 0.05, 10.0, 0.1);
}

TEST(Cameras, ThreeFramingsCycle) {
  EXPECT_EQ(NextCamera(0), 1);
  EXPECT_EQ(NextCamera(1), 2);
  EXPECT_EQ(NextCamera(2), 0);
  // An unknown camera goes to the first framing and is not wrapped around: 7 + 1 modulo 3 would
  // give 2. CameraFramingFor likewise answers index 9 with the framing of camera 0.
  EXPECT_EQ(NextCamera(7), 0);
  struct Row {
    int index;
    float distance, height, lookHeight;
  };
  const Row rows[] = {{0, 4.5f, 2, 1.4f}, {1, 1.6f, 0.9f, 0.6f}, {2, 5, 3, 0.6f}, {9, 4.5f, 2, 1.4f}};
  for (const Row& r : rows) {
    EXPECT_FLOAT_EQ(CameraFramingFor(r.index).distance, r.distance);
    EXPECT_FLOAT_EQ(CameraFramingFor(r.index).height, r.height);
    EXPECT_FLOAT_EQ(CameraFramingFor(r.index).lookHeight, r.lookHeight);
  }
}

TEST(TimeTexts, TimeStringAndTimerLabel) {
  struct Row {
    int t;
    const char* timeString;
    const char* label;
  };
  // The two texts part at the hour. The time string lets its minutes grow, so 3661 s reads 61:01,
  // while the label keeps two digits and drops whole hours, giving 01:01.
  const Row rows[] = {
      {0, "0:00", "00:00"},    {1, "0:01", "00:01"},     {59, "0:59", "00:59"},    {75, "1:15", "01:15"},
      {600, "10:00", "10:00"}, {3599, "59:59", "59:59"}, {3600, "60:00", "00:00"}, {3661, "61:01", "01:01"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(GetTimeString(r.t), r.timeString) << r.t;
    EXPECT_EQ(FormatTimerLabel(r.t), r.label) << r.t;
  }
}

TEST(FloatText, PlainShortestForm) {
  EXPECT_EQ(FloatText(180), "180");
  EXPECT_EQ(FloatText(0), "0");
  EXPECT_EQ(FloatText(0.5f), "0.5");
  EXPECT_EQ(FloatText(30), "30");
}

}  // namespace
}  // namespace kalo

namespace kalo {
namespace {

// Seconds from standstill to 100 km/h at full gas on flat ground, for a catalog car as the player drives it.
double SecondsTo100(const CarSpec& spec) {
  engine::Engine e;
  engine::PhysicsWorld::Install(e);
  engine::testing::AddFlatGround(e);
  engine::CarBuildSettings s = KitBuildFor(spec);
  Car car(spec.id, spec.name, spec.price, spec.topSpeed, spec.nitro, spec.handling, spec.brakes);
  car.carType = Car::UserType::PLAYER;
  CarValues v = CarValuesFor(car);
  // The drive values go into the build settings before the car is built from them, so the car
  // timed below has the catalog car's tuning and not the kit's defaults.
  ApplyKitDrive(KitDriveFor(v.maxSpeed, v.engineTorque, v.brakeTorque, v.steerAngle), s.controller);
  engine::Object& o = engine::testing::BuildTestCar(e, {0, 0.05f, 0}, {}, s);
  auto& controller = *o.GetComponent<engine::CarController>();
  controller.RebuildTorqueCurves();
  engine::testing::RunSeconds(e, 1);  // settled on its springs
  controller.gas = 1;
  // The clock starts at the first frame with gas, after the settling second, and the result is a
  // whole number of frames. The loop gives up after 1800 of them.
  for (int frame = 1; frame <= 60 * 30; ++frame) {
    e.Tick(engine::testing::kFrame);
    if (controller.speedKmh() >= 100) return frame * engine::testing::kFrame;
  }
  // Stands for never reaching the speed; as a time it is far beyond the limit that the starter car
  // must meet.
  return 1e9;
}

TEST(CarFeel, EveryCarReachesAHundredAndTheBetterCarsSooner) {
  // The starting values let the first car through whatever its time, as there is no car before it
  // to compare with.
  double starter = 0, previous = 1e9;
  float previousRating = -1;
  for (const CarSpec& spec : CarCatalog()) {
    double t = SecondsTo100(spec);
    std::printf("%-10s 0-100 km/h %.2f s\n", spec.name, t);
    if (spec.id == 0) starter = t;
    // The ratings decide: a higher top-speed rating is never slower off the line (a heavier car of the
    // same rating may be a little).
    if (spec.topSpeed > previousRating) {
      // The slack of 0.05 s absorbs small differences between two simulated runs.
      EXPECT_LE(t, previous + 0.05) << spec.name;
    }
    // Updated for each car, also for one of equal rating, so the comparison is with the car just
    // before in the catalog and not with the fastest so far.
    previous = t;
    previousRating = spec.topSpeed;
  }
  EXPECT_LE(starter, 7.0) << "the starter car feels quick";
}

}  // namespace
}  // namespace kalo
