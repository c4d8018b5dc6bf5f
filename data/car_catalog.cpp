#include "data/car_catalog.h"

#include <algorithm>

namespace kalo {

KitDrive KitDriveFor(float maxSpeed, float engineTorque, float brakeTorque, float steerAngle) {
  using engine::Clamp;
  KitDrive d;
  float topSpeedKmh = 75 + std::max(maxSpeed, 0.0f) / 4;
  d.topSpeed = topSpeedKmh / 3.6f;
  d.driveAcceleration = 1.5f + std::max(engineTorque, 0.0f) / 4000;
  d.brakeDeceleration = 4 + std::max(brakeTorque, 0.0f) / 1600;
  float steerLockDegrees = Clamp(15 + std::max(steerAngle, 0.0f) / 5, 5, 45);
  d.steerLock = steerLockDegrees * engine::kDegToRad;
  return d;
}

void ApplyKitDrive(const KitDrive& drive, engine::CarControllerSettings& settings) {
  settings.topSpeed = drive.topSpeed;
  settings.driveAcceleration = drive.driveAcceleration;
  settings.brakeDeceleration = drive.brakeDeceleration;
  settings.steerLock = drive.steerLock;
}

}  // namespace kalo
