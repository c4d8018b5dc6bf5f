// What the game's car values mean to the vehicle kit: the one place where the race's maximum speed,
// engine torque, brake torque and base steering angle turn into the kit's SI settings.
#pragma once

#include "platform/physics/vehicle.h"

namespace kalo {

/// A car's drive in the kit's units.
struct KitDrive {
  float topSpeed = 0;           ///< m/s
  float driveAcceleration = 0;  ///< m/s² at full gas from standstill
  float brakeDeceleration = 0;  ///< m/s² at full brake
  float steerLock = 0;          ///< rad, the front wheels' largest angle at low speed
};

/// The race's values to the kit's (every one monotonic, higher is faster, stronger or sharper):
/// - maxSpeed (300..900): top speed in km/h = 75 + maxSpeed / 4, so 300 tops out at 150 km/h and 900 at
///   300 km/h.
/// - engineTorque (6000..18000): acceleration from standstill in m/s² = 1.5 + engineTorque / 4000
///   (3 m/s² for 6000, 6 m/s² for 18000).
/// - brakeTorque (4000..14400): braking in m/s² = 4 + brakeTorque / 1600 (6.5 for 4000, 13 for 14400).
/// - steerAngle (21..98): the lock in degrees = 15 + steerAngle / 5 (19.2° for 21, 34.6° for 98), kept
///   within 5°..45°.
/// Negative values count as 0.
KitDrive KitDriveFor(float maxSpeed, float engineTorque, float brakeTorque, float steerAngle);

/// Writes a drive into the kit's settings, leaving the chassis as it is.
void ApplyKitDrive(const KitDrive& drive, engine::CarControllerSettings& settings);

}  // namespace kalo
