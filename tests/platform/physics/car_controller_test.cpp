/*
 * Builds cars on flat ground, drives them through the controller's input fields and checks speed,
 * pose, gear, wheel contact and log lines. A typical test creates its cars, runs a short time so
 * they settle, sets the inputs, runs on and then measures. Cars to be compared share one world in
 * separate lanes, so they go through the same steps. Inputs keep their value until a test changes
 * them, and later phases of a test rely on that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "platform/physics/testing/scenarios.h"

namespace engine {
namespace {

using testing::AddFlatGround;
using testing::BuildTestCar;
using testing::RunSeconds;

// Member order matters: world is initialised from e, so e must be declared first, and the
// constructor body adds the ground once the physics world is installed. Cars in one scene need
// different positions, or they would start inside each other.
struct FlatGround {
  Engine e;
  PhysicsWorld& world = PhysicsWorld::Install(e);
  FlatGround() { AddFlatGround(e); }
  CarController& Car(CarBuildSettings s = {}, Vec3 at = {0, 0.2f, 0}, Quat facing = {}) {
    return *BuildTestCar(e, at, facing, s).GetComponent<CarController>();
  }
};

// Heading is 0 along +z and grows towards +x: forward (1, 0, 0) gives atan2(1, 0), which is 90
// degrees. It wraps at 180, so a car turned 190 degrees to the right reads -170.
float HeadingDegrees(const Object& o) {
  Vec3 f = o.Forward();
  return std::atan2(f.x, f.z) * kRadToDeg;
}

TEST(CarController, TopSpeedOnAStraightOrdersTheCatalogValues) {
  // (top speed km/h, pull m/s²) pairs across the range cars use, one car per lane, full gas for 45 s.
  struct Row {
    float topKmh, accel;
  };
  // Keep the rows rising in both values, because the checks below compare each car with the one
  // before it.
  const std::vector<Row> rows = {{150, 3},        {162.5f, 3.25f}, {187.5f, 3.75f}, {200, 4}, {225, 4.5f},
                                 {237.5f, 4.75f}, {262.5f, 5.25f}, {275, 5.5f},     {300, 6}};
  FlatGround f;
  std::vector<CarController*> cars;
  for (size_t i = 0; i < rows.size(); ++i) {
    CarBuildSettings s;
    s.controller.topSpeed = testing::Kmh(rows[i].topKmh);
    s.controller.driveAcceleration = rows[i].accel;
    cars.push_back(&f.Car(s, {i * 12.0f, 0.2f, -2900}));
  }
  RunSeconds(f.e, 0.5f);
  for (auto* c : cars) c->gas = 1;
  RunSeconds(f.e, 5);
  // Sampled while pull, not top speed, still decides: 3 m/s² held for 5 s is 15 m/s or 54 km/h,
  // well below that car's 150.
  std::vector<float> after5;
  for (auto* c : cars) after5.push_back(c->speedKmh());
  RunSeconds(f.e, 40);
  for (size_t i = 0; i < cars.size(); ++i) {
    SCOPED_TRACE(rows[i].topKmh);
    EXPECT_EQ(cars[i]->groundedWheels(), 4);
    // The smallest step between rows is 12.5 km/h, so 6 either side keeps neighbours apart: 144 to
    // 156 for the first car, 156.5 to 168.5 for the second.
    EXPECT_NEAR(cars[i]->speedKmh(), rows[i].topKmh, 6.0f);
    EXPECT_NEAR(cars[i]->object().Position().x, i * 12.0f, 1.0f) << "drives straight";
    if (i > 0) {
      // The 0.5 km/h of slack is only for neighbours with equal top speeds; where they differ, the
      // later car must be strictly faster.
      EXPECT_GT(cars[i]->speedKmh(), cars[i - 1]->speedKmh() - (rows[i].topKmh == rows[i - 1].topKmh ? 0.5f : 0));
      EXPECT_GT(after5[i], after5[i - 1]) << "more torque pulls harder";
    }
  }
  EXPECT_EQ(cars.back()->gear(), cars.back()->settings.gearCount);
  EXPECT_GT(cars.back()->engineRpm(), 5000);
}

TEST(CarController, OnlyTheDrivenWheelsPush) {
  // One axle on ice: a car driven by the other pulls as on dry road, one driven by the iced axle hardly
  // moves, and four-wheel drive keeps about half its pull.
  struct Row {
    DrivenWheels driven;
    bool frontOnIce;
    float minShare, maxShare;  // of the speed a car with both axles gripping reaches
  } rows[] = {
      {DrivenWheels::Rear, true, 0.95f, 1.05f},   {DrivenWheels::Front, true, 0, 0.15f},
      {DrivenWheels::Front, false, 0.95f, 1.05f}, {DrivenWheels::Rear, false, 0, 0.15f},
      {DrivenWheels::All, true, 0.4f, 0.7f},      {DrivenWheels::All, false, 0.4f, 0.7f},
  };
  FlatGround f;
  CarController& dry = f.Car({}, {-12, 0.2f, 0});
  std::vector<CarController*> cars;
  for (size_t i = 0; i < std::size(rows); ++i) {
    CarBuildSettings s;
    s.controller.drivenWheels = rows[i].driven;
    (rows[i].frontOnIce ? s.controller.frontGrip : s.controller.rearGrip) = 0.03f;
    cars.push_back(&f.Car(s, {i * 12.0f, 0.2f, 0}));
  }
  RunSeconds(f.e, 0.5f);
  dry.gas = 1;
  for (auto* c : cars) c->gas = 1;
  RunSeconds(f.e, 3);
  ASSERT_GT(dry.speedKmh(), 20);
  for (size_t i = 0; i < cars.size(); ++i) {
    SCOPED_TRACE(i);
    // A ratio frees the limits from the speed actually reached: 30 km/h against a dry 60 gives
    // 0.5, inside the 0.4 to 0.7 allowed for four-wheel drive.
    float share = cars[i]->speedKmh() / dry.speedKmh();
    EXPECT_GE(share, rows[i].minShare);
    EXPECT_LE(share, rows[i].maxShare);
  }
}

TEST(CarController, BrakesStopTheCarStrongerBrakesSooner) {
  FlatGround f;
  CarBuildSettings weak, strong;
  weak.controller.brakeDeceleration = 6.5f;
  strong.controller.brakeDeceleration = 13;
  weak.controller.topSpeed = strong.controller.topSpeed = testing::Kmh(200);
  weak.controller.driveAcceleration = strong.controller.driveAcceleration = 4;
  CarController& a = f.Car(weak, {0, 0.2f, 0});
  CarController& b = f.Car(strong, {15, 0.2f, 0});
  RunSeconds(f.e, 0.5f);
  a.gas = b.gas = 1;
  RunSeconds(f.e, 10);
  ASSERT_GT(a.speedKmh(), 100);
  EXPECT_NEAR(a.speedKmh(), b.speedKmh(), 1);
  float za = a.object().Position().z, zb = b.object().Position().z;
  a.gas = b.gas = 0;
  a.brake = b.brake = 1;
  // -1 means not stopped yet. A car still rolling after 720 ticks keeps it, and the assertions
  // after the loop then fail.
  float stopA = -1, stopB = -1;
  for (int i = 0; i < 60 * 12 && (stopA < 0 || stopB < 0); ++i) {
    f.e.Tick(testing::kFrame);
    // Only the first drop below 0.5 m/s counts. The brake stays pressed while the other car is
    // still stopping, and a braked car at rest begins to reverse, so a later reading would shorten
    // the distance.
    if (stopA < 0 && a.forwardSpeed() < 0.5f) stopA = a.object().Position().z - za;
    if (stopB < 0 && b.forwardSpeed() < 0.5f) stopB = b.object().Position().z - zb;
  }
  ASSERT_GT(stopA, 0) << "the weak brakes stop the car";
  ASSERT_GT(stopB, 0) << "the strong brakes stop the car";
  // Stopping distance goes with v²/2a, so doubling the deceleration would ideally halve it; 0.8
  // leaves room for tyres and suspension.
  EXPECT_LT(stopB, stopA * 0.8f);
  // Released at rest it stays put.
  a.brake = 0;
  RunSeconds(f.e, 2);
  EXPECT_LT(std::fabs(a.forwardSpeed()), 0.3f);
}

TEST(CarController, SteeringTurnsAndSharperValuesTurnTighter) {
  FlatGround f;
  std::vector<CarController*> cars;
  for (float degrees : {19.2f, 27.6f, 34.6f}) {
    CarBuildSettings s;
    s.controller.steerLock = degrees * kDegToRad;
    cars.push_back(&f.Car(s, {cars.size() * 80.0f, 0.2f, 0}));
  }
  RunSeconds(f.e, 0.5f);
  for (auto* c : cars) c->gas = 0.4f;
  RunSeconds(f.e, 3);
  for (auto* c : cars) c->steering = 1;
  // This turn has to stay under half a circle: past 180 degrees the heading wraps to negative and
  // the right-turn checks would fail.
  RunSeconds(f.e, 2);
  float last = 0;
  for (auto* c : cars) {
    float turned = HeadingDegrees(c->object());
    EXPECT_GT(turned, 20) << "turns right";
    EXPECT_GT(turned, last);
    last = turned;
  }
  for (auto* c : cars) c->steering = -1;
  RunSeconds(f.e, 3);
  for (auto* c : cars) EXPECT_LT(HeadingDegrees(c->object()), 0) << "and left";
}

TEST(CarController, FullSteeringAtTopSpeedNeverSpinsOrRolls) {
  // Player-style and computer-style settings of the fastest and the slowest cars, with the handbrake off.
  struct Case {
    float topKmh, accel, lockDegrees;
    bool sensitive;
    DrivenWheels driven;
  };
  const std::vector<Case> cases = {{150, 3, 22, false, DrivenWheels::Rear},
                                   {300, 6, 34.6f, false, DrivenWheels::Rear},
                                   {300, 6, 34.6f, false, DrivenWheels::All},
                                   {300, 6, 27.6f, true, DrivenWheels::Front},
                                   {237.5f, 4.75f, 19.2f, false, DrivenWheels::Rear}};
  FlatGround f;
  std::vector<CarController*> cars;
  for (size_t i = 0; i < cases.size(); ++i) {
    CarBuildSettings s;
    s.controller.topSpeed = testing::Kmh(cases[i].topKmh);
    s.controller.driveAcceleration = cases[i].accel;
    s.controller.steerLock = cases[i].lockDegrees * kDegToRad;
    s.controller.speedSensitiveSteering = cases[i].sensitive;
    s.controller.drivenWheels = cases[i].driven;
    cars.push_back(&f.Car(s, {i * 600.0f, 0.2f, -2900}));
  }
  RunSeconds(f.e, 0.5f);
  for (auto* c : cars) c->gas = 1;
  RunSeconds(f.e, 30);
  for (auto* c : cars) c->steering = 1;
  // Checked after each tick, because a slide or roll that recovers would not show in the final
  // pose.
  for (int step = 0; step < 6 * 60; ++step) {
    f.e.Tick(testing::kFrame);
    for (size_t i = 0; i < cars.size(); ++i) {
      Object& o = cars[i]->object();
      auto* rb = o.GetComponent<RigidBody>();
      Vec3 v = rb->velocity();
      // Angle between the direction of travel and the nose, both flattened so that pitch does not
      // count. The clamp is needed because rounding can push the dot product of two unit vectors
      // past 1, where acos gives NaN.
      float slip =
          std::acos(Clamp(Dot(Normalize(Vec3{v.x, 0, v.z}), Normalize(Vec3{o.Forward().x, 0, o.Forward().z})), -1, 1)) *
          kRadToDeg;
      // Near standstill the direction of the velocity means little, so slip is judged only above 5
      // m/s.
      if (Length(v) > 5) {
        ASSERT_LT(slip, 20) << "case " << i << " slides sideways at step " << step;
      }
      // Up().y is the cosine of the tilt, so 0.85 allows about 32 degrees.
      ASSERT_GT(o.Up().y, 0.85f) << "case " << i << " tips over at step " << step;
    }
  }
}

TEST(CarController, ControlOffIgnoresInputsAndHoldsTheCar) {
  FlatGround f;
  CarController& car = f.Car();
  car.controllable = false;
  RunSeconds(f.e, 0.5f);
  Vec3 start = car.object().Position();
  car.gas = 1;
  car.steering = 1;
  RunSeconds(f.e, 3);
  EXPECT_LT(Distance(car.object().Position(), start), 0.05f);
  EXPECT_EQ(car.gear(), 0);
  // Switched off while driving: the car comes to rest and stays there.
  car.controllable = true;
  // gas is still 1 from the first phase, so giving control back is enough to set the car moving;
  // clearing the steering makes it run straight.
  car.steering = 0;
  RunSeconds(f.e, 4);
  ASSERT_GT(car.speedKmh(), 30);
  car.controllable = false;
  RunSeconds(f.e, 6);
  EXPECT_LT(car.speedKmh(), 0.5f);
  Vec3 held = car.object().Position();
  RunSeconds(f.e, 2);
  EXPECT_LT(Distance(car.object().Position(), held), 0.05f);
}

TEST(CarController, HandbrakeSlowsTheCarOnItsRearWheels) {
  FlatGround f;
  CarController& car = f.Car();
  RunSeconds(f.e, 0.5f);
  car.gas = 1;
  RunSeconds(f.e, 6);
  ASSERT_GT(car.speedKmh(), 50);
  car.gas = 0;
  car.handbrake = 1;
  RunSeconds(f.e, 4);
  EXPECT_LT(car.speedKmh(), 15);
  EXPECT_GT(car.object().Up().y, 0.95f);
  EXPECT_LT(std::fabs(HeadingDegrees(car.object())), 5) << "straight on: no spin";
}

TEST(CarController, BrakeAtRestReversesSlowly) {
  FlatGround f;
  CarController& car = f.Car();
  RunSeconds(f.e, 0.5f);
  car.brake = 1;
  RunSeconds(f.e, 8);
  EXPECT_LT(car.forwardSpeed(), -5);
  // forwardSpeed is signed, so reversing is negative; the limit of 31 km/h is about 8.6 m/s.
  EXPECT_GT(car.forwardSpeed(), -31 / 3.6f);
  EXPECT_EQ(car.gear(), -1);
}

TEST(CarController, WheelsFollowTheSuspensionAndTheBodyIsNamed) {
  FlatGround f;
  CarController& car = f.Car();
  RunSeconds(f.e, 1);
  Object* body = car.bodyObject.Get();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->name(), "Body");
  EXPECT_EQ(body->parent(), &car.object());
  for (const char* name : CarController::kWheelNames) {
    Object* w = car.object().FindChild(name);
    ASSERT_NE(w, nullptr) << name;
    // Standing: the wheel sits on the ground, its centre one radius up.
    EXPECT_NEAR(w->Position().y, car.settings.wheelRadius, 0.03f) << name;
  }
}

TEST(CarController, ACarWithoutWheelsSaysSoAndStaysInert) {
  Engine e;
  PhysicsWorld::Install(e);
  AddFlatGround(e);
  LogCapture log(e.log());
  Object& o = e.CreateObject("Cart");
  o.localPosition = {0, 1, 0};
  o.AddComponent<RigidBody>().mass = 500;
  o.AddComponent<BoxCollider>();
  auto& car = o.AddComponent<CarController>();
  car.gas = 1;
  RunSeconds(e, 1);
  // One line per wheel name, and still only four after a second of ticks: the message is not
  // repeated each step.
  EXPECT_EQ(log.CountContaining("has no wheel named"), 4);
  EXPECT_LT(Length(o.GetComponent<RigidBody>()->velocity()), 0.1f);
}

TEST(CarController, FallingOffTheWorldPutsTheCarBackOnItsLastGoodPose) {
  Engine e;
  PhysicsWorld::Install(e, {.killHeight = -30});
  AddFlatGround(e, 20);
  LogCapture log(e.log());
  CarController& car = *BuildTestCar(e, {0, 0.2f, 0}, Quat{}).GetComponent<CarController>();
  RunSeconds(e, 2);
  Vec3 good = car.object().Position();
  car.object().SetPosition({100, 5, 0});  // beside the ground: it falls
  // From 5 m down to -30 m is a 35 m fall, about 2.7 s at ordinary gravity, which leaves some two
  // seconds to be put back and settle.
  RunSeconds(e, 5);
  EXPECT_EQ(log.CountContaining("fell off the world"), 1);
  EXPECT_EQ(car.setBacks(), 1);
  EXPECT_LT(Distance(car.object().Position(), good), 0.6f);
  EXPECT_EQ(car.groundedWheels(), 4);
}

TEST(CarController, ACarLyingOnItsRoofIsSetBackOnItsWheelsOnceAndCountsIt) {
  Engine e;
  PhysicsWorld::Install(e);
  AddFlatGround(e, 20);
  LogCapture log(e.log());
  CarController& car =
      *BuildTestCar(e, {0, 1.5f, 0}, Quat::AxisAngle({0, 0, 1}, 3.14159265f)).GetComponent<CarController>();
  // Half a turn about the z axis started the car upside down; this second covers its drop, but not
  // the whole wait.
  RunSeconds(e, 1);
  EXPECT_EQ(car.setBacks(), 0) << "not yet: it must lie still a while first";
  RunSeconds(e, 5);
  EXPECT_EQ(log.CountContaining("was set back on its wheels"), 1);
  EXPECT_EQ(car.setBacks(), 1);
  EXPECT_GT(car.object().Up().y, 0.95f);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(BuildCarObject, MakesTheNamedPartsAndReplacesBadValues) {
  Engine e;
  PhysicsWorld::Install(e);
  testing::AddFlatGround(e);
  LogCapture log(e.log());
  CarBuildSettings s;
  s.name = "7";
  // Two unusable values at once: a negative mass, and a zero width that leaves the box without
  // volume. Each must be reported once without stopping the build.
  s.mass = -3;
  s.size = {0, 1, 1};
  auto body = std::make_shared<Mesh>();
  body->positions = {{-0.9f, 0.4f, -2}, {0.9f, 0.4f, -2}, {-0.9f, 0.4f, 2}, {0.9f, 0.4f, 2},
                     {-0.8f, 1.2f, -1}, {0.8f, 1.2f, -1}, {-0.8f, 1.2f, 1}, {0.8f, 1.2f, 1}};
  s.bodyMesh = body;
  s.hullFromBodyMesh = true;
  Object& car = BuildCarObject(e, s);
  EXPECT_EQ(car.name(), "7");
  EXPECT_EQ(log.CountContaining("has mass"), 1);
  EXPECT_EQ(log.CountContaining("without volume"), 1);
  EXPECT_EQ(car.GetComponent<RigidBody>()->mass, CarBuildSettings{}.mass);
  EXPECT_NE(car.GetComponent<ConvexHullCollider>(), nullptr);
  ASSERT_NE(car.FindChild("Body"), nullptr);
  EXPECT_NE(car.FindChild("Body")->GetComponent<BodyLean>(), nullptr);
  EXPECT_NE(car.FindChild("Body")->GetComponent<MeshRenderer>(), nullptr);
  for (const char* name : CarController::kWheelNames) EXPECT_NE(car.FindChild(name), nullptr) << name;
  car.localPosition = {0, 0.2f, 0};
  testing::RunSeconds(e, 1);
  EXPECT_EQ(car.GetComponent<CarController>()->groundedWheels(), 4);
  // The garage takes the body away and removes its lean: the rest of the car can go without harm.
  Object& shown = *car.FindChild("Body");
  // The body is unhooked and loses its BodyLean while the car still exists. The ticks after
  // Destroy would then bring out anything in the body that still reached for the car.
  shown.SetParent(nullptr);
  shown.RemoveComponent(*shown.GetComponent<BodyLean>());
  e.Destroy(car);
  testing::RunSeconds(e, 0.5f);
  EXPECT_FALSE(shown.destroyed());
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(CarController, UnusableSettingsFallBackToTheDefaultsWithOneErrorLine) {
  // Each of these divides or scales the car's forces: left as they are, one step would fill the body's
  // pose with NaN or fling it away.
  struct Case {
    // Serves as trace label and as part of the expected message, so it must match the controller's
    // wording: "top speed" is searched for as "has top speed".
    const char* name;
    void (*spoil)(CarControllerSettings&);
  } cases[] = {
      {"top speed", [](CarControllerSettings& s) { s.topSpeed = 0; }},
      {"top speed", [](CarControllerSettings& s) { s.topSpeed = -20; }},
      {"top speed", [](CarControllerSettings& s) { s.topSpeed = std::nanf(""); }},
      {"drive acceleration", [](CarControllerSettings& s) { s.driveAcceleration = INFINITY; }},
      {"brake deceleration", [](CarControllerSettings& s) { s.brakeDeceleration = -1; }},
      {"steering lock", [](CarControllerSettings& s) { s.steerLock = std::nanf(""); }},
      {"wheel radius", [](CarControllerSettings& s) { s.wheelRadius = 0; }},
      {"suspension travel", [](CarControllerSettings& s) { s.suspensionRestLength = -0.1f; }},
      {"suspension frequency", [](CarControllerSettings& s) { s.suspensionFrequency = 0; }},
      {"front grip", [](CarControllerSettings& s) { s.frontGrip = std::nanf(""); }},
      {"downforce", [](CarControllerSettings& s) { s.downforce = INFINITY; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatGround f;
    LogCapture log(f.e.log());
    CarController& car = f.Car();
    RunSeconds(f.e, 0.5f);
    c.spoil(car.settings);  // changed on a live car, as a tuning tool might
    car.gas = 1;
    car.steering = 0.5f;
    RunSeconds(f.e, 3);
    Vec3 p = car.object().Position();
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // Three seconds of steps follow the bad value, yet one line is expected: the error is reported
    // once, not at each step.
    EXPECT_EQ(log.CountContaining(std::string("has ") + c.name), 1);
    EXPECT_EQ(car.groundedWheels(), 4) << "still on its wheels";
    EXPECT_GT(car.speedKmh(), 20) << "and driving";
  }
}

}  // namespace
}  // namespace engine
