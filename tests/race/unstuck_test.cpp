// A car pinned against a wall with the gas held backs off by itself; nitro pushes a car along the road, never
// into the air.
#include <gtest/gtest.h>

#include <cmath>

#include "race_test_world.h"

namespace kalo::testing {
namespace {

TEST(Unstuck, GasHeldAtAStandstillBacksOffAfterAMomentThenGivesThePedalsBack) {
  const Pedals gas{1, 0, 0}, brake{0, 1, 0}, none{};
  const float dt = 0.1f;
  UnstuckState s;
  // 1.5 s of gas going nowhere, then 1.2 s of brake (reversing), then gas again.
  int frames = 0;
  while (Unstuck(gas, 0, dt, true, s) == gas) ++frames;
  EXPECT_EQ(frames, 14) << "the fifteenth tenth of a second backs off";
  EXPECT_TRUE(s.reversing());
  int reversing = 1;
  while (Unstuck(gas, -1.5f, dt, true, s) == brake) ++reversing;
  EXPECT_EQ(reversing, 12);
  EXPECT_FALSE(s.reversing());

  struct Case {
    const char* what;
    Pedals asked;
    float speed;
    bool controllable;
  } calm[] = {
      {"moving", gas, 5, true},
      {"no gas", none, 0, true},
      {"gas and brake", {1, 1, 0}, 0, true},
      {"on the grid, without control", gas, 0, false},
  };
  for (const Case& c : calm) {
    UnstuckState quiet;
    for (int k = 0; k < 50; ++k) EXPECT_EQ(Unstuck(c.asked, c.speed, dt, c.controllable, quiet), c.asked) << c.what;
    EXPECT_FALSE(quiet.reversing()) << c.what;
  }
  // Lifting the gas while it backs off hands the car back at once; a pause (no time passing) changes nothing.
  UnstuckState lifted;
  for (int k = 0; k < 15; ++k) Unstuck(gas, 0, dt, true, lifted);
  ASSERT_TRUE(lifted.reversing());
  EXPECT_EQ(Unstuck(gas, 0, 0, true, lifted), brake);
  EXPECT_EQ(Unstuck(none, 0, dt, true, lifted), none);
  EXPECT_FALSE(lifted.reversing());
}

class OnTheLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    w.game().user.currentCarId = 9;  // a car with nitro
    w.Select(0);
    w.StartRace();
    w.RunSeconds(4.5);  // the lights are out
    car = w.manager().playerCarObject.Get();
    ASSERT_TRUE(car);
    body = car->GetComponent<engine::RigidBody>();
    controller = car->GetComponent<engine::CarController>();
    ASSERT_TRUE(body && controller && controller->controllable);
  }
  // The left straight, half a lap from the grid: the field reaches it only seconds later.
  void PlaceOnTheLeftStraight(engine::Vec3 at, engine::Quat facing) {
    body->Teleport(at, facing, true);
    car->SetPosition(at);
    car->SetRotation(facing);
  }
  RaceTestWorld w{{.waypoints = 8, .startSlots = 11, .drivable = true}, BuildDrivingCar, true};
  engine::Object* car = nullptr;
  engine::RigidBody* body = nullptr;
  engine::CarController* controller = nullptr;
};

TEST_F(OnTheLoop, ACarPinnedAgainstTheWallWithGasBacksOffByItself) {
  // Nose to the outer wall of the left straight (6 m out from the centre line at x = -25).
  PlaceOnTheLeftStraight({-28.4f, 0.3f, 0}, engine::Quat::LookRotation({-1, 0, 0}));
  const int64_t thumb = 3;
  w.e.input().PressPointer({w.e.screenWidth() * 0.9f, w.e.screenHeight() * 0.1f}, thumb);
  w.RunSeconds(1.2);
  const float pinned = car->Position().x;
  EXPECT_LT(std::fabs(controller->forwardSpeed()), 0.5f) << "against the wall";
  EXPECT_FALSE(w.manager().BackingOff());
  w.backend.RunGameSeconds(2, [&] { return w.manager().BackingOff(); });
  ASSERT_TRUE(w.manager().BackingOff()) << "gas held against the wall backs off";
  w.backend.RunGameSeconds(2, [&] { return !w.manager().BackingOff(); });
  EXPECT_GT(car->Position().x - pinned, 1.0f) << "away from the wall, with the gas still held";
  w.e.input().ReleasePointer(thumb);
}

TEST_F(OnTheLoop, NitroPushesAlongTheRoadNeverIntoTheAir) {
  RaceUI& ui = w.ui();
  // Thrown off a kerb: in the air nitro adds nothing.
  PlaceOnTheLeftStraight({-25, 6, 0}, engine::Quat::LookRotation({0, 0, -1}));
  ui.nosValue = 2;
  ui.NOSOn();
  ASSERT_TRUE(ui.isNOSOn);
  w.RunSeconds(0.4);
  ASSERT_EQ(controller->groundedWheels(), 0) << "still falling";
  engine::Vec3 v = body->velocity();
  EXPECT_LT(std::hypot(v.x, v.z), 0.2f) << "no push off the ground";
  // Nose up on the road (a kerb under the front wheels): the push is along the ground, not up the nose.
  engine::Quat noseUp = engine::Quat::AxisAngle({1, 0, 0}, -0.35f) * engine::Quat::LookRotation({0, 0, -1});
  PlaceOnTheLeftStraight({-25, 0.45f, 0}, noseUp);
  w.RunSeconds(0.5);
  v = body->velocity();
  EXPECT_GT(std::hypot(v.x, v.z), 2.0f) << "pushed along the road";
  EXPECT_LT(car->Position().y, 1.0f) << "not launched";
  ui.NOSOff();
}

}  // namespace
}  // namespace kalo::testing
