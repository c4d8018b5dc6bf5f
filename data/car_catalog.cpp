#include "data/car_catalog.h"

#include <algorithm>
#include <string>

#include "data/object_names.h"

namespace kalo {

namespace {

using engine::DrivenWheels;

// From the cheap hatchback to the hypercar. Prices in coins, ratings 0..20, mass in kg; the look's
// lengths in metres and its heights as CarLook describes them.
// clang-format off
constexpr CarSpec kCars[] = {
    // Hydra: a tall, short, friendly hatchback on small wheels.
    {.id = 0, .name = "Hydra", .price = 0,
     .topSpeed = 6, .nitro = 0, .handling = 5, .brakes = 5,
     .massKg = 1050, .drivenWheels = DrivenWheels::Front,
     .look = {.style = "hatchback", .length = 3.8f, .width = 1.72f, .clearance = 0.2f, .bodyHeight = 0.62f,
              .noseHeight = 0.85f, .tailHeight = 0.95f, .cabinStart = -0.95f, .cabinEnd = 0.3f,
              .cabinHeight = 0.62f, .rakeFront = 0.55f, .rakeRear = 0.1f,
              .wheelRadius = 0.31f, .wheelWidth = 0.2f, .wheelbase = 2.45f,
              .paint = {0.35f, 0.7f, 0.8f, 1}, .trim = {0.2f, 0.22f, 0.25f, 1},
              .stripes = false, .wing = Wing::Lip, .openTop = false, .fins = false}},

    // Onyx: a black three-box saloon.
    {.id = 1, .name = "Onyx", .price = 5000,
     .topSpeed = 7, .nitro = 3, .handling = 4, .brakes = 7,
     .massKg = 1250, .drivenWheels = DrivenWheels::Rear,
     .look = {.style = "saloon", .length = 4.4f, .width = 1.78f, .clearance = 0.19f, .bodyHeight = 0.6f,
              .noseHeight = 0.9f, .tailHeight = 0.95f, .cabinStart = -0.5f, .cabinEnd = 0.35f,
              .cabinHeight = 0.5f, .rakeFront = 0.6f, .rakeRear = 0.45f,
              .wheelRadius = 0.33f, .wheelWidth = 0.21f, .wheelbase = 2.7f,
              .paint = {0.12f, 0.12f, 0.14f, 1}, .trim = {0.6f, 0.62f, 0.65f, 1},
              .stripes = false, .wing = Wing::Duck, .openTop = false, .fins = false}},

    // Dominion: a long-bonneted muscle car with twin stripes.
    {.id = 2, .name = "Dominion", .price = 25000,
     .topSpeed = 9, .nitro = 5, .handling = 7, .brakes = 9,
     .massKg = 1450, .drivenWheels = DrivenWheels::Rear,
     .look = {.style = "muscle car", .length = 4.75f, .width = 1.9f, .clearance = 0.17f, .bodyHeight = 0.6f,
              .noseHeight = 0.92f, .tailHeight = 0.9f, .cabinStart = -0.55f, .cabinEnd = 0.12f,
              .cabinHeight = 0.45f, .rakeFront = 0.55f, .rakeRear = 0.35f,
              .wheelRadius = 0.35f, .wheelWidth = 0.25f, .wheelbase = 2.85f,
              .paint = {0.75f, 0.08f, 0.1f, 1}, .trim = {0.15f, 0.15f, 0.15f, 1}, .stripe = {0.95f, 0.95f, 0.95f, 1},
              .stripes = true, .wing = Wing::Duck, .openTop = false, .fins = false}},

    // Prodigy: a yellow fastback sports coupe.
    {.id = 3, .name = "Prodigy", .price = 75000,
     .topSpeed = 10, .nitro = 7, .handling = 7, .brakes = 10,
     .massKg = 1300, .drivenWheels = DrivenWheels::Rear,
     .look = {.style = "sports coupe", .length = 4.3f, .width = 1.82f, .clearance = 0.15f, .bodyHeight = 0.52f,
              .noseHeight = 0.7f, .tailHeight = 0.85f, .cabinStart = -0.7f, .cabinEnd = 0.25f,
              .cabinHeight = 0.45f, .rakeFront = 0.7f, .rakeRear = 0.9f,
              .wheelRadius = 0.33f, .wheelWidth = 0.24f, .wheelbase = 2.6f,
              .paint = {0.98f, 0.78f, 0.1f, 1}, .trim = {0.12f, 0.12f, 0.12f, 1},
              .stripes = false, .wing = Wing::Lip, .openTop = false, .fins = false}},

    // Phantom: a long, low silver-violet grand tourer.
    {.id = 4, .name = "Phantom", .price = 150000,
     .topSpeed = 10, .nitro = 8, .handling = 7, .brakes = 11,
     .massKg = 1550, .drivenWheels = DrivenWheels::Rear,
     .look = {.style = "grand tourer", .length = 4.85f, .width = 1.92f, .clearance = 0.15f, .bodyHeight = 0.52f,
              .noseHeight = 0.72f, .tailHeight = 0.85f, .cabinStart = -0.55f, .cabinEnd = 0.1f,
              .cabinHeight = 0.42f, .rakeFront = 0.75f, .rakeRear = 0.7f,
              .wheelRadius = 0.35f, .wheelWidth = 0.26f, .wheelbase = 2.9f,
              .paint = {0.55f, 0.5f, 0.7f, 1}, .trim = {0.85f, 0.85f, 0.9f, 1},
              .stripes = false, .wing = Wing::None, .openTop = false, .fins = false}},

    // Behemoth: a huge, high-riding super-truck on big wheels.
    {.id = 5, .name = "Behemoth", .price = 300000,
     .topSpeed = 12, .nitro = 10, .handling = 8, .brakes = 12,
     .massKg = 1900, .drivenWheels = DrivenWheels::All,
     .look = {.style = "super-truck", .length = 4.9f, .width = 2.1f, .clearance = 0.42f, .bodyHeight = 0.9f,
              .noseHeight = 0.95f, .tailHeight = 0.95f, .cabinStart = -0.62f, .cabinEnd = 0.32f,
              .cabinHeight = 0.74f, .rakeFront = 0.25f, .rakeRear = 0.12f,
              .wheelRadius = 0.47f, .wheelWidth = 0.34f, .wheelbase = 3.0f,
              .paint = {0.2f, 0.38f, 0.22f, 1}, .trim = {0.12f, 0.12f, 0.12f, 1}, .stripe = {0.9f, 0.75f, 0.1f, 1},
              .stripes = true, .wing = Wing::None, .openTop = false, .fins = false}},

    // Viper: a green roadster with a long nose and the driver sat far back.
    {.id = 6, .name = "Viper", .price = 500000,
     .topSpeed = 13, .nitro = 2, .handling = 3, .brakes = 18,
     .massKg = 1200, .drivenWheels = DrivenWheels::Rear,
     .look = {.style = "roadster", .length = 4.4f, .width = 1.86f, .clearance = 0.13f, .bodyHeight = 0.5f,
              .noseHeight = 0.62f, .tailHeight = 0.9f, .cabinStart = -0.62f, .cabinEnd = -0.1f,
              .cabinHeight = 0.3f, .rakeFront = 0.25f, .rakeRear = 0.1f,
              .wheelRadius = 0.33f, .wheelWidth = 0.26f, .wheelbase = 2.55f,
              .paint = {0.15f, 0.6f, 0.2f, 1}, .trim = {0.1f, 0.1f, 0.1f, 1}, .stripe = {0.05f, 0.05f, 0.05f, 1},
              .stripes = true, .wing = Wing::None, .openTop = true, .fins = false}},

    // Hercules: a wide orange racing GT with a tall wing.
    {.id = 7, .name = "Hercules", .price = 750000,
     .topSpeed = 15, .nitro = 8, .handling = 4, .brakes = 10,
     .massKg = 1350, .drivenWheels = DrivenWheels::Rear,
     .look = {.style = "racing GT", .length = 4.7f, .width = 2.04f, .clearance = 0.12f, .bodyHeight = 0.5f,
              .noseHeight = 0.6f, .tailHeight = 0.85f, .cabinStart = -0.45f, .cabinEnd = 0.2f,
              .cabinHeight = 0.42f, .rakeFront = 0.7f, .rakeRear = 0.6f,
              .wheelRadius = 0.36f, .wheelWidth = 0.3f, .wheelbase = 2.75f,
              .paint = {0.98f, 0.45f, 0.05f, 1}, .trim = {0.1f, 0.1f, 0.1f, 1}, .stripe = {0.1f, 0.1f, 0.1f, 1},
              .stripes = true, .wing = Wing::High, .openTop = false, .fins = false}},

    // Daydream: a white and cyan wedge of a supercar with a bubble canopy.
    {.id = 8, .name = "Daydream", .price = 1000000,
     .topSpeed = 16, .nitro = 15, .handling = 10, .brakes = 17,
     .massKg = 1250, .drivenWheels = DrivenWheels::Rear,
     .look = {.style = "supercar", .length = 4.55f, .width = 2.0f, .clearance = 0.11f, .bodyHeight = 0.44f,
              .noseHeight = 0.35f, .tailHeight = 0.95f, .cabinStart = -0.35f, .cabinEnd = 0.4f,
              .cabinHeight = 0.38f, .rakeFront = 0.85f, .rakeRear = 0.7f,
              .wheelRadius = 0.35f, .wheelWidth = 0.3f, .wheelbase = 2.7f,
              .paint = {0.93f, 0.95f, 0.97f, 1}, .trim = {0.05f, 0.7f, 0.85f, 1}, .stripe = {0.05f, 0.7f, 0.85f, 1},
              .stripes = true, .wing = Wing::Lip, .openTop = false, .fins = true}},

    // Supremacy: a wild black and magenta hypercar with fins, pods and a huge wing.
    {.id = 9, .name = "Supremacy", .price = 1500000,
     .topSpeed = 18, .nitro = 18, .handling = 14, .brakes = 18,
     .massKg = 1150, .drivenWheels = DrivenWheels::All,
     .look = {.style = "hypercar", .length = 4.8f, .width = 2.12f, .clearance = 0.09f, .bodyHeight = 0.4f,
              .noseHeight = 0.3f, .tailHeight = 1.0f, .cabinStart = -0.25f, .cabinEnd = 0.42f,
              .cabinHeight = 0.34f, .rakeFront = 0.9f, .rakeRear = 0.75f,
              .wheelRadius = 0.36f, .wheelWidth = 0.34f, .wheelbase = 2.8f,
              .paint = {0.1f, 0.1f, 0.12f, 1}, .trim = {0.95f, 0.1f, 0.65f, 1}, .stripe = {0.95f, 0.1f, 0.65f, 1},
              .stripes = true, .wing = Wing::Huge, .openTop = false, .fins = true}},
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
  s.name = names::CarObjectName(car.id);  // the garage names its display model after the template: the car's id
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
