#include "data/car_catalog.h"

#include <algorithm>
#include <string>

namespace kalo {

namespace {

using engine::DrivenWheels;

// From the cheap hatchback to the hypercar. Columns: id, name, price, ratings (top speed, nitro,
// handling, brakes), mass in kg, driven wheels, then the look in CarLook's order.
// clang-format off
constexpr CarSpec kCars[] = {
    // Hydra: a tall, short, friendly hatchback on small wheels.
    {0, "Hydra", 0, 6, 0, 5, 5, 1050, DrivenWheels::Front,
     {"hatchback", 3.8f, 1.72f, 0.2f, 0.62f, 0.85f, 0.95f, -0.95f, 0.3f, 0.62f, 0.55f, 0.1f, 0.31f, 0.2f, 2.45f,
      {0.35f, 0.7f, 0.8f, 1}, {0.2f, 0.22f, 0.25f, 1}, {}, false, Wing::Lip, false, false}},
    // Onyx: a black three-box saloon.
    {1, "Onyx", 5000, 7, 3, 4, 7, 1250, DrivenWheels::Rear,
     {"saloon", 4.4f, 1.78f, 0.19f, 0.6f, 0.9f, 0.95f, -0.5f, 0.35f, 0.5f, 0.6f, 0.45f, 0.33f, 0.21f, 2.7f,
      {0.12f, 0.12f, 0.14f, 1}, {0.6f, 0.62f, 0.65f, 1}, {}, false, Wing::Duck, false, false}},
    // Dominion: a long-bonneted muscle car with twin stripes.
    {2, "Dominion", 25000, 9, 5, 7, 9, 1450, DrivenWheels::Rear,
     {"muscle car", 4.75f, 1.9f, 0.17f, 0.6f, 0.92f, 0.9f, -0.55f, 0.12f, 0.45f, 0.55f, 0.35f, 0.35f, 0.25f, 2.85f,
      {0.75f, 0.08f, 0.1f, 1}, {0.15f, 0.15f, 0.15f, 1}, {0.95f, 0.95f, 0.95f, 1}, true, Wing::Duck, false, false}},
    // Prodigy: a yellow fastback sports coupe.
    {3, "Prodigy", 75000, 10, 7, 7, 10, 1300, DrivenWheels::Rear,
     {"sports coupe", 4.3f, 1.82f, 0.15f, 0.52f, 0.7f, 0.85f, -0.7f, 0.25f, 0.45f, 0.7f, 0.9f, 0.33f, 0.24f, 2.6f,
      {0.98f, 0.78f, 0.1f, 1}, {0.12f, 0.12f, 0.12f, 1}, {}, false, Wing::Lip, false, false}},
    // Phantom: a long, low silver-violet grand tourer.
    {4, "Phantom", 150000, 10, 8, 7, 11, 1550, DrivenWheels::Rear,
     {"grand tourer", 4.85f, 1.92f, 0.15f, 0.52f, 0.72f, 0.85f, -0.55f, 0.1f, 0.42f, 0.75f, 0.7f, 0.35f, 0.26f, 2.9f,
      {0.55f, 0.5f, 0.7f, 1}, {0.85f, 0.85f, 0.9f, 1}, {}, false, Wing::None, false, false}},
    // Behemoth: a huge, high-riding super-truck on big wheels.
    {5, "Behemoth", 300000, 12, 10, 8, 12, 1900, DrivenWheels::All,
     {"super-truck", 4.9f, 2.1f, 0.42f, 0.9f, 0.95f, 0.95f, -0.62f, 0.32f, 0.74f, 0.25f, 0.12f, 0.47f, 0.34f, 3.0f,
      {0.2f, 0.38f, 0.22f, 1}, {0.12f, 0.12f, 0.12f, 1}, {0.9f, 0.75f, 0.1f, 1}, true, Wing::None, false, false}},
    // Viper: a green roadster with a long nose and the driver sat far back.
    {6, "Viper", 500000, 13, 2, 3, 18, 1200, DrivenWheels::Rear,
     {"roadster", 4.4f, 1.86f, 0.13f, 0.5f, 0.62f, 0.9f, -0.62f, -0.1f, 0.3f, 0.25f, 0.1f, 0.33f, 0.26f, 2.55f,
      {0.15f, 0.6f, 0.2f, 1}, {0.1f, 0.1f, 0.1f, 1}, {0.05f, 0.05f, 0.05f, 1}, true, Wing::None, true, false}},
    // Hercules: a wide orange racing GT with a tall wing.
    {7, "Hercules", 750000, 15, 8, 4, 10, 1350, DrivenWheels::Rear,
     {"racing GT", 4.7f, 2.04f, 0.12f, 0.5f, 0.6f, 0.85f, -0.45f, 0.2f, 0.42f, 0.7f, 0.6f, 0.36f, 0.3f, 2.75f,
      {0.98f, 0.45f, 0.05f, 1}, {0.1f, 0.1f, 0.1f, 1}, {0.1f, 0.1f, 0.1f, 1}, true, Wing::High, false, false}},
    // Daydream: a white and cyan wedge of a supercar with a bubble canopy.
    {8, "Daydream", 1000000, 16, 15, 10, 17, 1250, DrivenWheels::Rear,
     {"supercar", 4.55f, 2.0f, 0.11f, 0.44f, 0.35f, 0.95f, -0.35f, 0.4f, 0.38f, 0.85f, 0.7f, 0.35f, 0.3f, 2.7f,
      {0.93f, 0.95f, 0.97f, 1}, {0.05f, 0.7f, 0.85f, 1}, {0.05f, 0.7f, 0.85f, 1}, true, Wing::Lip, false, true}},
    // Supremacy: a wild black and magenta hypercar with fins, pods and a huge wing.
    {9, "Supremacy", 1500000, 18, 18, 14, 18, 1150, DrivenWheels::All,
     {"hypercar", 4.8f, 2.12f, 0.09f, 0.4f, 0.3f, 1.0f, -0.25f, 0.42f, 0.34f, 0.9f, 0.75f, 0.36f, 0.34f, 2.8f,
      {0.1f, 0.1f, 0.12f, 1}, {0.95f, 0.1f, 0.65f, 1}, {0.95f, 0.1f, 0.65f, 1}, true, Wing::Huge, false, true}},
};
// clang-format on

}  // namespace

std::span<const CarSpec> CarCatalog() { return kCars; }

const CarSpec& CarSpecOf(int32_t id) {
  for (const CarSpec& c : kCars)
    if (c.id == id) return c;
  return kCars[0];
}

engine::CarBuildSettings KitBuildFor(const CarSpec& car) {
  const CarLook& c = car.look;
  engine::CarBuildSettings s;
  s.name = std::to_string(car.id);  // the garage names its display model after the template: the car's id
  s.mass = car.massKg;
  float top = c.clearance + c.bodyHeight + (c.openTop ? 0.25f : c.cabinHeight * 0.85f);
  const float travel = c.clearance > 0.3f ? 0.35f : 0.25f;  // the high riders get more suspension travel
  // The collision box starts above the suspension's full travel even where the body is drawn lower: a box
  // that reached the road would scrape it under braking and downforce, catch on the road's triangle edges
  // and throw the car onto its roof.
  float bottom = std::max(c.clearance, travel) + 0.05f;
  s.size = {c.width * 0.98f, top - bottom, c.length * 0.98f};
  s.boxCenter = {0, (top + bottom) / 2, 0};
  s.centerOfMass = {0, c.clearance + c.bodyHeight * 0.35f, 0};
  s.controller.wheelRadius = c.wheelRadius;
  s.wheelWidth = c.wheelWidth;
  s.controller.suspensionRestLength = travel;
  for (int i = 0; i < 4; ++i) {
    float x = (i % 2 ? 1 : -1) * (c.width / 2 - c.wheelWidth * 0.45f);
    float z = (i < 2 ? 1 : -1) * c.wheelbase / 2;
    s.wheelPositions[i] = {x, c.wheelRadius, z};
  }
  s.controller.drivenWheels = car.drivenWheels;
  return s;
}

KitDrive KitDriveFor(float maxSpeed, float engineTorque, float brakeTorque, float steerAngle) {
  using engine::Clamp;
  KitDrive d;
  float topSpeedKmh = 75 + std::max(maxSpeed, 0.0f) / 4;
  d.topSpeed = topSpeedKmh / 3.6f;
  d.driveAcceleration = 3.7f + std::max(engineTorque, 0.0f) / 4000;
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
