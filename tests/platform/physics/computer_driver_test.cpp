/*
 * Lets computer drivers race on a loop track and checks that they lap, overtake, pull over and
 * recover from trouble. Most scenes come from LoopRace, which builds the world, then the track,
 * then a staggered grid of cars. A test runs the engine and reads each driver's progress, resets
 * and reverses, where progress is a distance that grows over the laps. The drivers work the
 * controls themselves; a test steps in through the controllable switch, PullOver, the settings or
 * by moving a car.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/testing/scenarios.h"

namespace engine {
namespace {

using testing::RunSeconds;

/// Counts waypoint entries in order, like a lap tracker would.
class GateCounter : public Component {
 public:
  int gates = 0;

 protected:
  void OnTriggerEnter(Object& trigger) override {
    if (trigger.tag() == "waypoint") ++gates;
  }
};

// One self-contained race. The track has to be built before the cars, whose start poses are
// computed from the same track settings. The pointers in drivers refer to components of cars
// living in e, so they are of use only as long as the race exists.
struct LoopRace {
  Engine e;
  testing::LoopTrackSettings track;
  std::vector<ComputerDriver*> drivers;
  explicit LoopRace(int cars, float skill = 0.8f) {
    PhysicsWorld::Install(e);
    testing::BuildLoopTrack(e, track);
    for (int i = 0; i < cars; ++i) {
      Vec3 p, h;
      // Negative distances put the grid behind the start of the line: -8, -17 and -26 m for three
      // cars.
      testing::LoopPose(track, -8.0f - 9.0f * i, p, h);
      // The heading turned a quarter to the right: (0, 0, 1) gives (1, 0, 0). Even cars stand 2.5
      // m left of the line, odd ones 2.5 m right.
      Vec3 right{h.z, 0, -h.x};
      CarBuildSettings s = testing::ComputerCar(200 + 12.5f * i, 4 + 0.25f * i);
      Object& car =
          testing::BuildTestCar(e, p + right * (i % 2 ? 2.5f : -2.5f) + Vec3{0, 0.2f, 0}, Quat::LookRotation(h), s);
      car.SetName("Car " + std::to_string(i));
      auto& d = testing::AddLoopDriver(car);
      d.skill = skill;
      car.AddComponent<GateCounter>();
      drivers.push_back(&d);
    }
  }
};

TEST(ComputerDriver, LapsTheTestLoopWithoutGettingStuck) {
  LoopRace race(1);
  const float lap = testing::LoopLength(race.track);
  RunSeconds(race.e, 100);
  ComputerDriver& d = *race.drivers[0];
  EXPECT_EQ(d.path().points.size(), 8u);
  EXPECT_GT(d.progress(), 4 * lap);
  EXPECT_EQ(d.resets(), 0);
  EXPECT_EQ(d.reverses(), 0);
  int gates = d.object().GetComponent<GateCounter>()->gates;
  // Eight waypoints a lap, so 4.5 laps should give about 36 entries; the slack of 2 covers a car
  // between two gates.
  EXPECT_NEAR(gates, static_cast<int>(d.progress() / lap * 8), 2) << "every waypoint's trigger, once per pass";
}

TEST(ComputerDriver, AFieldOfThreeKeepsLappingAndObeysTheControlSwitch) {
  LoopRace race(3);
  const float lap = testing::LoopLength(race.track);
  for (auto* d : race.drivers) d->object().GetComponent<CarController>()->controllable = false;
  RunSeconds(race.e, 5);
  for (auto* d : race.drivers) {
    EXPECT_LT(std::fabs(d->progress()), 0.5) << "held before the start";
    // Being held for five seconds must not be taken for being stuck.
    EXPECT_EQ(d->resets(), 0);
  }
  for (auto* d : race.drivers) d->object().GetComponent<CarController>()->controllable = true;
  RunSeconds(race.e, 80);
  for (auto* d : race.drivers) {
    SCOPED_TRACE(d->object().name());
    EXPECT_GT(d->progress(), 3 * lap);
    EXPECT_LE(d->resets(), 1);
  }
}

TEST(ComputerDriver, PullingOverLeavesTheLineAndParksBesideItWhileOthersDriveOn) {
  // Told on the straight, in a bend, and from a standstill on the line.
  const struct {
    const char* where;
    float after;  // seconds of racing before the car is told
  } rows[] = {{"on the straight", 6}, {"in a bend", 9.5f}, {"standing", 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.where);
    LoopRace race(2);
    ComputerDriver& d = *race.drivers[0];
    ComputerDriver& other = *race.drivers[1];
    auto& car = *d.object().GetComponent<CarController>();
    RunSeconds(race.e, r.after);
    d.PullOver();
    EXPECT_TRUE(d.pullingOver());
    RunSeconds(race.e, 15);
    EXPECT_TRUE(d.parked());
    EXPECT_FALSE(car.controllable) << "parked: the brakes hold it";
    EXPECT_LT(std::fabs(car.forwardSpeed()), 0.3f);
    // fabs accepts either side of the line, since the test does not ask which edge the driver
    // picks.
    float off = std::fabs(d.OffsetFromLine(d.object().Position()));
    EXPECT_GT(off, 3.0f) << "off the line";
    EXPECT_LT(off, race.track.width / 2 - 0.9f) << "on the road, clear of the wall";
    EXPECT_GT(d.object().Up().y, 0.95f) << "on its wheels";
    EXPECT_EQ(d.resets(), 0) << "never put back on the line";
    double before = other.progress();
    RunSeconds(race.e, 20);
    EXPECT_GT(other.progress(), before + 200) << "the other car laps on past it";
    EXPECT_LT(std::fabs(car.forwardSpeed()), 0.3f);
  }
}

TEST(ComputerDriver, ACarPushedOffTheLineIsPutBackOnIt) {
  LoopRace race(1);
  RunSeconds(race.e, 3);
  ComputerDriver& d = *race.drivers[0];
  d.object().SetPosition({200, 0.5f, 0});  // far outside the loop, on nothing: it falls
  RunSeconds(race.e, 1);
  EXPECT_EQ(d.resets(), 1);
  RunSeconds(race.e, 20);
  EXPECT_GT(d.progress(), testing::LoopLength(race.track) * 0.5f);
}

TEST(ComputerDriver, WithoutAPathItSaysSoAndStands) {
  Engine e;
  PhysicsWorld::Install(e);
  testing::AddFlatGround(e);
  LogCapture log(e.log());
  Object& car = testing::BuildTestCar(e, {0, 0.2f, 0}, Quat{});
  car.AddComponent<ComputerDriver>().pathContainer = "Nowhere";
  RunSeconds(e, 3);
  EXPECT_EQ(log.CountContaining("found no path"), 1);
  EXPECT_LT(car.GetComponent<CarController>()->speedKmh(), 0.5f);
}

TEST(PhysicsDeterminism, IdenticalRunsGiveBitIdenticalPoses) {
  // Each call builds and tears down its own race, so nothing carries over and the two hashes can
  // be compared exactly, without a tolerance.
  auto run = [] {
    LoopRace race(3, 0.6f);
    RunSeconds(race.e, 25);
    return testing::HashBodyPoses(race.e);
  };
  uint64_t first = run();
  EXPECT_EQ(first, run());
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(ComputerDriver, NoseAgainstAWallItBacksOutAndDrivesOn) {
  LoopRace race(1);
  ComputerDriver& d = *race.drivers[0];
  // On the right straight (x = +25, heading +z), turned to face the outer wall 2 m away.
  d.object().GetComponent<RigidBody>()->Teleport({29, 0.1f, 0}, Quat::AxisAngle({0, 1, 0}, 80 * kDegToRad));
  RunSeconds(race.e, 30);
  // The car has to free itself by reversing; being put back on the line would count as a reset and
  // fail the next check.
  EXPECT_GE(d.reverses(), 1);
  EXPECT_EQ(d.resets(), 0);
  EXPECT_GT(d.progress(), 150);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(ComputerDriver, MoreSkillDrivesFaster) {
  // Separate worlds, so neither car can hold up the other.
  LoopRace timid(1, 0.1f), bold(1, 1.0f);
  RunSeconds(timid.e, 60);
  RunSeconds(bold.e, 60);
  EXPECT_GT(bold.drivers[0]->progress(), timid.drivers[0]->progress() * 1.1);
  EXPECT_EQ(bold.drivers[0]->resets(), 0);
}

TEST(ComputerDriver, TrustingTheGripLessMidRaceSlowsItInTheBends) {
  LoopRace same(1), wary(1);
  RunSeconds(same.e, 10);
  RunSeconds(wary.e, 10);
  const double start = same.drivers[0]->progress();
  // Exact equality holds only because identical runs are deterministic. It makes start a common
  // zero for both cars, so the distances below cover just the time after the settings change.
  ASSERT_EQ(wary.drivers[0]->progress(), start);
  wary.drivers[0]->settings.cornerGripBase = 0.25f;
  wary.drivers[0]->settings.cornerGripPerSkill = 0;
  RunSeconds(same.e, 40);
  RunSeconds(wary.e, 40);
  EXPECT_GT(same.drivers[0]->progress() - start, (wary.drivers[0]->progress() - start) * 1.1);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(ComputerDriver, AFastCarGetsPastASlowOne) {
  Engine e;
  PhysicsWorld::Install(e);
  testing::LoopTrackSettings track;
  testing::BuildLoopTrack(e, track);
  auto spawn = [&](float along, float topSpeedKmh, float driveAcceleration) -> ComputerDriver& {
    Vec3 p, h;
    testing::LoopPose(track, along, p, h);
    CarBuildSettings s = testing::ComputerCar(topSpeedKmh, driveAcceleration);
    return testing::AddLoopDriver(testing::BuildTestCar(e, p + Vec3{0, 0.2f, 0}, Quat::LookRotation(h), s));
  };
  ComputerDriver& slow = spawn(0, 150, 3);
  slow.skill = 0;
  ComputerDriver& fast = spawn(-10, 300, 6);
  fast.skill = 1;
  RunSeconds(e, 60);
  // Progress counts from each car's own start, and the fast one began 10 m further back. With the
  // slow car at 600 m the fast one needs more than 630, which puts it over 20 m ahead on the
  // track.
  EXPECT_GT(fast.progress() - 10, slow.progress() + 20);
  EXPECT_EQ(fast.resets() + slow.resets(), 0);
}

}  // namespace
}  // namespace engine
