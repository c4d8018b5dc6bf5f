#include "data/car_catalog.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace kalo {
namespace {

TEST(KitDrive, GameValuesMapToTheKitsUnitsAtBothEndsOfTheirRanges) {
  struct Row {
    float maxSpeed, engineTorque, brakeTorque, steerAngle;
    float topKmh, accel, brake, lockDegrees;
  } rows[] = {
      {300, 6000, 4000, 21, 150, 5.2f, 6.5f, 19.2f},
      {900, 18000, 14400, 98, 300, 8.2f, 13, 34.6f},
      {-50, -1, -1, -1, 75, 3.7f, 4, 15},  // below zero counts as zero
      {0, 0, 0, 1000, 75, 3.7f, 4, 45},    // the lock never passes 45°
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
  // A car template tops out, brakes and steers as car 0 (300, 6000, 4000, 35) until the race applies a car's
  // values; its pull is the kit's own, gentler than any catalog car's (the race always sets it before a car
  // may move).
  KitDrive d = KitDriveFor(300, 6000, 4000, 35);
  engine::CarControllerSettings defaults;
  EXPECT_EQ(defaults.topSpeed, d.topSpeed);
  EXPECT_LT(defaults.driveAcceleration, d.driveAcceleration);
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

namespace kalo {
namespace {

TEST(CarCatalog, SavedIdsNamesAndPricesStayAsTheyAre) {
  // Players' saves hold cars by id and paid these prices: a change here breaks a save.
  struct Row {
    const char* name;
    int32_t price;
  } rows[] = {{"Hydra", 0},          {"Onyx", 5000},        {"Dominion", 25000}, {"Prodigy", 75000},
              {"Phantom", 150000},   {"Behemoth", 300000},  {"Viper", 500000},   {"Hercules", 750000},
              {"Daydream", 1000000}, {"Supremacy", 1500000}};
  auto catalog = CarCatalog();
  ASSERT_EQ(catalog.size(), std::size(rows));
  for (size_t i = 0; i < catalog.size(); ++i) {
    EXPECT_EQ(catalog[i].id, static_cast<int32_t>(i)) << "ids run in order with no gap";
    EXPECT_STREQ(catalog[i].name, rows[i].name);
    EXPECT_EQ(catalog[i].price, rows[i].price) << rows[i].name;
  }
  // Compares addresses, so the fallback must be the catalog's own row and not a copy of it.
  EXPECT_EQ(&CarSpecOf(99), &catalog[0]) << "an unknown id falls back to the first car";
}

TEST(CarCatalog, EveryRowGivesTheKitABuildableCar) {
  for (const CarSpec& car : CarCatalog()) {
    SCOPED_TRACE(car.name);
    engine::CarBuildSettings s = KitBuildFor(car);
    EXPECT_EQ(s.name, std::to_string(car.id));
    EXPECT_GT(s.mass, 500);
    EXPECT_GT(s.size.x * s.size.y * s.size.z, 0);
    EXPECT_GT(s.controller.wheelRadius, 0);
    EXPECT_LT(s.centerOfMass.y, s.boxCenter.y + s.size.y / 2) << "the centre of mass lies below the roof";
    EXPECT_GT(s.boxCenter.y - s.size.y / 2, s.controller.suspensionRestLength)
        << "the collision box clears the road until the suspension is fully in";
    // With its centre one radius up, a wheel's lowest point lies at y = 0.
    for (const engine::Vec3& w : s.wheelPositions) EXPECT_FLOAT_EQ(w.y, car.look.wheelRadius);
    for (float rating : {car.topSpeed, car.nitro, car.handling, car.brakes}) {
      EXPECT_GE(rating, 0);
      EXPECT_LE(rating, 20) << "the garage's bars show rating / 20";
    }
  }
}

}  // namespace
}  // namespace kalo
