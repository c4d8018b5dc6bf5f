/*
 * Checks the garage behind the menus: it holds one model per car, moves the chosen one into view
 * and parks the others out of view. It also covers the two cameras' behaviour over time and what
 * happens when a car has no model.
 */
#include "menus/gi_garage.h"

#include <gtest/gtest.h>

#include "tests/menus/menu_test_world.h"

namespace kalo::testing {
namespace {

TEST(Garage, BuildsOneModelPerCarWithOnlyTheCurrentOneInView) {
  MenuWorld w({.save = [](engine::SettingsStore& s) {
    s.SetString("Kalo_CarsOwned", "0,6,");
    s.SetInt("Kalo_Car", 6);
  }});
  engine::Object* cars = w.At("Garage/carsParent");
  ASSERT_NE(cars, nullptr);
  const int count = static_cast<int>(CarCatalog().size());
  ASSERT_EQ(cars->childCount(), count);
  for (int id = 0; id < count; ++id) {
    engine::Object* model = cars->FindChild(std::to_string(id));
    ASSERT_NE(model, nullptr) << id;
    // Models out of view stay active; their position alone hides them, so both have to be checked.
    EXPECT_TRUE(model->activeSelf());
    EXPECT_EQ(model->localPosition, id == 6 ? GI_Garage::kInView : GI_Garage::kOutOfView) << id;
    // Only the body is left: no car controller, no wheels.
    EXPECT_NE(model->GetComponentInChildren<engine::MeshRenderer>(), nullptr);
    EXPECT_EQ(model->FindChild("Wheel_FL"), nullptr);
    EXPECT_EQ(model->GetComponentInChildren<engine::CarController>(), nullptr);
    EXPECT_EQ(model->GetComponent<engine::BodyLean>(), nullptr);
  }
  EXPECT_EQ(w.garage().myCar, w.data().GetCarById(6));
  EXPECT_EQ(w.garage().currentCarObject->name(), "6");
}

TEST(Garage, ShowCarByIdSwapsTheModelInView) {
  MenuWorld w;
  GI_Garage& g = w.garage();
  // ShowCarById hands back the model it brought into view, or null if the car has none, which is
  // why the two setters below must accept null.
  g.SetActiveTrue(g.ShowCarById(4));
  EXPECT_EQ(w.At("Garage/carsParent/4")->localPosition, GI_Garage::kInView);
  EXPECT_EQ(w.At("Garage/carsParent/0")->localPosition, GI_Garage::kOutOfView);
  EXPECT_EQ(g.myCar, w.data().GetCarById(4));
  g.SetActiveTrue(nullptr);
  g.SetActiveFalse(nullptr);
}

TEST(Garage, UnusedCameraGoesOffAfterOneSecond) {
  MenuWorld w;
  EXPECT_TRUE(w.garage().unusedCamera->activeSelf());
  // The checks at 0.9 and then 1.1 seconds bracket the one-second limit without depending on the
  // exact frame.
  w.Seconds(0.9f);
  EXPECT_TRUE(w.garage().unusedCamera->activeSelf());
  w.Seconds(0.2f);
  EXPECT_FALSE(w.garage().unusedCamera->activeSelf());
}

TEST(Garage, MovingCameraCirclesTheCarAtOneDistance) {
  MenuWorld w;
  engine::Object& cam = *w.garage().cameraMoving3D;
  engine::Vec3 centre = w.At("Garage/carsParent")->Position();
  engine::Vec3 before = cam.Position();
  w.Seconds(2);
  engine::Vec3 after = cam.Position();
  EXPECT_GT(engine::Distance(before, after), 0.5f);
  // Measures the distance on the ground plane only, leaving height out. Together with the movement
  // check this tells circling from standing still or drifting away.
  auto flat = [&](engine::Vec3 p) { return engine::Length(engine::Vec3{p.x - centre.x, 0, p.z - centre.z}); };
  EXPECT_NEAR(flat(before), flat(after), 1e-3f);
}

TEST(Garage, MissingTemplatesLeaveTheOtherModels) {
  MenuWorldOptions o;
  // Templates exist for ids 0 to 2 only, so 3 is the first one reported missing.
  o.cars = 3;
  MenuWorld w(o);
  EXPECT_EQ(w.At("Garage/carsParent")->childCount(), 3);
  EXPECT_EQ(w.log.Count("No template at \"Cars/3\""), 1);
  // A car without a model shows nothing and keeps what was shown.
  GI_Garage& g = w.garage();
  EXPECT_EQ(g.ShowCarById(5), nullptr);
  // The chosen car moves on to 5 even though no model could be shown, so myCar and the object in
  // view may belong to different cars.
  EXPECT_EQ(g.myCar, w.data().GetCarById(5));
}

}  // namespace
}  // namespace kalo::testing
