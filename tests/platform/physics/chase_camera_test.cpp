#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/testing/scenarios.h"

namespace engine {
namespace {

using testing::RunSeconds;

struct CameraScene {
  Engine e;
  Object* car = nullptr;
  ChaseCamera* camera = nullptr;
  CameraScene() {
    PhysicsWorld::Install(e);
    testing::AddFlatGround(e);
    car = &testing::BuildTestCar(e, {0, 0.2f, 0}, Quat{});
    Object& cam = e.CreateObject("VehicleCamera");
    cam.AddComponent<Camera>();
    camera = &cam.AddComponent<ChaseCamera>();
    camera->target = Weak<Object>(car);
  }
};

TEST(ChaseCamera, SitsBehindAndAboveTheCarLookingAtIt) {
  CameraScene s;
  RunSeconds(s.e, 1);
  Object& cam = s.camera->object();
  Vec3 car = s.car->Position();
  // Behind the back of the 4.2 m box by the follow distance, at the follow height.
  EXPECT_NEAR(cam.Position().z, car.z - 2.1f - 2.6f, 0.05f);
  EXPECT_NEAR(cam.Position().y, car.y + 1.09f, 0.05f);
  EXPECT_GT(Dot(cam.Forward(), Normalize(car - cam.Position())), 0.98f);
  // A new framing takes effect at the next frame.
  s.camera->distance = 5;
  s.camera->height = 3;
  s.e.Tick(testing::kFrame);
  EXPECT_NEAR(cam.Position().z, car.z - 2.1f - 5, 0.1f);
  EXPECT_NEAR(cam.Position().y, car.y + 3, 0.1f);
}

TEST(ChaseCamera, SwingsRoundSmoothlyWhenTheCarTurns) {
  CameraScene s;
  RunSeconds(s.e, 1);
  s.car->GetComponent<RigidBody>()->Teleport(s.car->Position(),
                                             Quat::AxisAngle({0, 1, 0}, std::numbers::pi_v<float> / 2));
  s.e.Tick(testing::kFrame);
  Vec3 offset = s.camera->object().Position() - s.car->Position();
  EXPECT_LT(offset.z, -3) << "still mostly behind the old heading after one frame";
  RunSeconds(s.e, 2);
  offset = s.camera->object().Position() - s.car->Position();
  EXPECT_LT(offset.x, -4) << "behind the new heading";
  EXPECT_NEAR(offset.z, 0, 0.3f);
}

TEST(ChaseCamera, StaysAboveTheGround) {
  CameraScene s;
  Object& hill = s.e.CreateObject("Hill");
  // A ridge right under the camera: top at 1.5 m, where the camera wants to be, low enough not to hide the car.
  hill.localPosition = {0, 0, -4.7f};
  hill.AddComponent<BoxCollider>().size = {10, 3, 0.6f};
  RunSeconds(s.e, 1);
  EXPECT_GE(s.camera->object().Position().y, 1.5f + s.camera->groundClearance - 1e-3f);
}

TEST(ChaseCamera, WithoutATargetItStaysPut) {
  CameraScene s;
  s.camera->object().localPosition = {1, 2, 3};
  s.e.Destroy(*s.car);
  RunSeconds(s.e, 0.5f);
  EXPECT_EQ(s.camera->object().Position(), (Vec3{1, 2, 3}));
}

TEST(ChaseCamera, WhenNothingIsDrawnItDoesNoWorkAndPicksUpOnceFramesAreDrawnAgain) {
  CameraScene s;
  s.e.SetDrawsFrames(false);  // as the headless backend does
  s.camera->object().localPosition = {1, 2, 3};
  RunSeconds(s.e, 0.5f);
  EXPECT_EQ(s.camera->object().Position(), (Vec3{1, 2, 3}));
  s.e.SetDrawsFrames(true);
  s.e.Tick(testing::kFrame);
  EXPECT_NEAR(s.camera->object().Position().z, s.car->Position().z - 2.1f - 2.6f, 0.05f);
}

TEST(ChaseCamera, FieldOfViewWidensWithSpeedUpToItsCap) {
  ChaseViewSettings s;  // widens from 8 m/s by 0.3 degrees per m/s, at most 14 degrees, never past 110
  struct Case {
    float base, speed, kick, degrees;
  } cases[] = {
      {60, 0, 0, 60},        // standing
      {60, 8, 0, 60},        // slow: not yet
      {60, 28, 0, 66},       // 20 m/s over the threshold
      {60, 48, 0, 72},       // 40 m/s over
      {60, 80, 0, 74},       // capped at 14 degrees
      {60, 28, 1, 73},       // a kick at its peak adds its 7 degrees
      {60, 48, 1, 74},       // speed and kick share the one cap
      {60, 0, 0.5f, 63.5f},  // half a kick
      {60, -30, 0, 60},      // a nonsense speed widens nothing
      {100, 80, 1, 110},     // a portrait base widens only to the absolute cap
      {115, 80, 1, 115},     // a base already past it keeps its own width
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ChaseFieldOfView(c.base, c.speed, c.kick, s), c.degrees, 1e-4f)
        << "base " << c.base << " speed " << c.speed << " kick " << c.kick;
}

TEST(ChaseCamera, AKickRampsUpThenDecaysWithoutJumps) {
  ChaseViewSettings s;  // 0.12 s up, then 1/e every 0.5 s
  struct Case {
    float seconds, level;
  } cases[] = {{0, 0}, {0.06f, 0.5f}, {0.12f, 1}, {0.62f, std::exp(-1.0f)}, {1.12f, std::exp(-2.0f)}, {3.12f, 0.0025f}};
  float level = 0, t = 0;
  bool rising = true;
  const float dt = 0.005f;
  for (const Case& c : cases) {
    while (t + dt / 2 < c.seconds) {
      float before = level;
      level = StepChaseKick(level, rising, dt, s);
      ASSERT_LE(std::fabs(level - before), dt / s.kickRiseSeconds + 1e-5f) << "jumped at " << t;
      t += dt;
    }
    EXPECT_NEAR(level, c.level, 0.01f) << "at " << c.seconds << " s";
  }
  // A second kick mid-decay rises from where the first one stands.
  rising = true;
  float again = StepChaseKick(level, rising, dt, s);
  EXPECT_GT(again, level);
  EXPECT_LT(again, level + 0.05f);
}

TEST(ChaseCamera, TheCameraEasesItsViewWiderAsTheCarSpeedsUpAndKicks) {
  CameraScene s;
  Camera* camera = s.camera->object().GetComponent<Camera>();
  s.camera->baseFieldOfView = 62;
  RunSeconds(s.e, 0.5f);
  EXPECT_NEAR(camera->fieldOfView, 62, 1e-3f);
  // Thrown forward at 40 m/s: the view widens over a second or so, never by more than a little a frame.
  RigidBody* body = s.car->GetComponent<RigidBody>();
  float last = camera->fieldOfView, biggestStep = 0;
  for (int i = 0; i < 90; ++i) {
    body->SetVelocity({0, 0, 40});
    s.e.Tick(testing::kFrame);
    biggestStep = std::max(biggestStep, std::fabs(camera->fieldOfView - last));
    last = camera->fieldOfView;
  }
  EXPECT_GT(camera->fieldOfView, 62 + 8) << "near the 9.6 degrees 40 m/s asks for";
  EXPECT_LT(biggestStep, 1.0f);
  // A kick on top: wider within a fifth of a second, then back.
  s.camera->Kick();
  float peak = 0;
  for (int i = 0; i < 15; ++i) {
    body->SetVelocity({0, 0, 40});
    s.e.Tick(testing::kFrame);
    peak = std::max(peak, camera->fieldOfView);
  }
  EXPECT_GT(peak, last + 3);
  EXPECT_LE(peak, 62 + s.camera->view.maxWidening + 1e-3f);
  for (int i = 0; i < 180; ++i) {
    body->SetVelocity({0, 0, 40});
    s.e.Tick(testing::kFrame);
  }
  EXPECT_NEAR(camera->fieldOfView, last, 0.5f);
}

TEST(ChaseCamera, AWallBehindTheCarPullsTheCameraInFrontOfIt) {
  CameraScene s;
  s.camera->distance = 4.5f;
  s.camera->height = 2;
  // A wall across the road 3 m behind the car's back, taller than the camera.
  Object& wall = s.e.CreateObject("Wall");
  wall.localPosition = {0, 2, -2.1f - 3 - 0.25f};
  wall.AddComponent<BoxCollider>().size = {20, 6, 0.5f};
  RunSeconds(s.e, 0.5f);
  Vec3 cam = s.camera->object().Position();
  EXPECT_GT(cam.z, -2.1f - 3 + 1e-3f) << "on the car's side of the wall";
  EXPECT_GT(Dot(s.camera->object().Forward(), Normalize(s.car->Position() - cam)), 0.9f);
  // Gone: the camera eases back out to its framing rather than jumping.
  s.e.Destroy(wall);
  s.e.Tick(testing::kFrame);
  float afterOne = s.camera->object().Position().z;
  EXPECT_GT(afterOne, -2.1f - 4.5f + 0.5f) << "not back in one frame";
  RunSeconds(s.e, 3);
  EXPECT_NEAR(s.camera->object().Position().z, s.car->Position().z - 2.1f - 4.5f, 0.1f);
}

TEST(ChaseCamera, ACarPassingBetweenDoesNotMoveTheCamera) {
  CameraScene s;
  s.camera->distance = 4.5f;
  s.camera->height = 2;
  RunSeconds(s.e, 0.5f);
  Vec3 before = s.camera->object().Position();
  Object& other = testing::BuildTestCar(s.e, {0, 0.2f, -4.5f}, Quat::AxisAngle({0, 1, 0}, 1.5708f));
  (void)other;
  RunSeconds(s.e, 0.2f);
  EXPECT_NEAR(Distance(s.camera->object().Position(), before), 0, 0.1f);
}

}  // namespace
}  // namespace engine
