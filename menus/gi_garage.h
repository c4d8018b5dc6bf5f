// GI_Garage: the 3D showroom of the menu scene. Holds one display model per catalog car under carsParent
// and moves one of them into view at a time.
#pragma once

#include "data/car.h"
#include "platform/engine/engine.h"

namespace kalo {

class GI_Garage : public engine::Component {
 public:
  engine::Weak<engine::Object> carsParent;
  CarRef myCar;
  engine::Weak<engine::Object> currentCarObject;
  engine::Weak<engine::Object> unusedCamera;
  engine::Weak<engine::Object> cameraMoving3D;
  engine::Weak<engine::Object> cameraStill3D;

  /// Where a model stands in view and out of it, relative to carsParent.
  static constexpr engine::Vec3 kInView{0, 0.25f, 0};
  static constexpr engine::Vec3 kOutOfView{700, 700, 700};

  engine::Object* ShowCurrentCar();
  engine::Object* ShowCarById(int id);
  void SetActiveTrue(engine::Object* model);
  void SetActiveFalse(engine::Object* model);
  void SetCameraToUsed();

 protected:
  void OnStart() override;

 private:
  void BuildModel(const Car& car);
};

/// Keeps its object circling a target at a fixed radius and height, looking at it (real time, so a paused
/// game still turns the showroom).
class OrbitCamera : public engine::Component {
 public:
  engine::Weak<engine::Object> target;
  float radius = 6.5f;         ///< metres
  float height = 2.2f;         ///< metres above the target
  float degreesPerSecond = 9;  ///< turning speed
  float angleDegrees = 30;     ///< where on the circle it stands now

 protected:
  void OnEnable() override { Place(); }
  void OnLateFrame() override;

 private:
  void Place();
};

}  // namespace kalo
