#include "data/car_catalog.h"

#include <gtest/gtest.h>

namespace kalo {
namespace {

TEST(KitDrive, GameValuesMapToTheKitsUnitsAtBothEndsOfTheirRanges) {
  struct Row {
    float maxSpeed, engineTorque, brakeTorque, steerAngle;
    float topKmh, accel, brake, lockDegrees;
  } rows[] = {
      {300, 6000, 4000, 21, 150, 3, 6.5f, 19.2f},
      {900, 18000, 14400, 98, 300, 6, 13, 34.6f},
      {-50, -1, -1, -1, 75, 1.5f, 4, 15},  // below zero counts as zero
      {0, 0, 0, 1000, 75, 1.5f, 4, 45},    // the lock never passes 45°
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.maxSpeed);
    KitDrive d = KitDriveFor(r.maxSpeed, r.engineTorque, r.brakeTorque, r.steerAngle);
    EXPECT_FLOAT_EQ(d.topSpeed * 3.6f, r.topKmh);
    EXPECT_FLOAT_EQ(d.driveAcceleration, r.accel);
    EXPECT_FLOAT_EQ(d.brakeDeceleration, r.brake);
    EXPECT_FLOAT_EQ(d.steerLock / engine::kDegToRad, r.lockDegrees);
  }
}

TEST(KitDrive, TheTemplatesDefaultsAreTheFirstCarsValues) {
  // A car template drives as car 0 (300, 6000, 4000, 35) until the race applies a car's values.
  KitDrive d = KitDriveFor(300, 6000, 4000, 35);
  engine::CarControllerSettings defaults;
  EXPECT_EQ(defaults.topSpeed, d.topSpeed);
  EXPECT_EQ(defaults.driveAcceleration, d.driveAcceleration);
  EXPECT_EQ(defaults.brakeDeceleration, d.brakeDeceleration);
  EXPECT_EQ(defaults.steerLock, d.steerLock);
  engine::CarControllerSettings written;
  written.frontGrip = 2;
  ApplyKitDrive(KitDriveFor(900, 18000, 14400, 98), written);
  EXPECT_EQ(written.topSpeed, KitDriveFor(900, 0, 0, 0).topSpeed);
  EXPECT_EQ(written.frontGrip, 2) << "the chassis stays";
}

}  // namespace
}  // namespace kalo
