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
  hill.localPosition = {0, 0, -5};
  hill.AddComponent<BoxCollider>().size = {10, 3, 4};  // top at 1.5 m, where the camera wants to be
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

}  // namespace
}  // namespace engine
