// The car catalog: one row per car holds every fact about it (name, price, ratings, mass, drive, look),
// and the rest of the game derives from it: the garage's cars and their stat bars, the shop's prices,
// the kit's settings for each car's template and, through the race's rule, the kit's drive in a race.
#pragma once

#include <cstdint>
#include <span>

#include "platform/engine/widgets.h"
#include "platform/physics/vehicle.h"

namespace kalo {

enum class Wing { None, Lip, Duck, High, Huge };

/// How one car looks and sits, for the car generator. Lengths in metres, along +z (front), +x (right),
/// +y (up).
struct CarLook {
  const char* style;           ///< a word for the shape, for humans ("hatchback", "hypercar")
  float length;                ///< metres, bumper to bumper
  float width;                 ///< metres
  float clearance;             ///< metres, underside above the ground
  float bodyHeight;            ///< metres, from the underside to the beltline
  float noseHeight;            ///< beltline height at the nose, fraction of bodyHeight
  float tailHeight;            ///< at the tail, fraction of bodyHeight
  float cabinStart, cabinEnd;  ///< along the car, -1 (tail) .. 1 (nose)
  float cabinHeight;           ///< metres, from the beltline to the roof
  float rakeFront, rakeRear;   ///< how far the roof is drawn in from the cabin's ends, metres
  float wheelRadius;           ///< metres
  float wheelWidth;            ///< metres
  float wheelbase;             ///< metres between the axles
  engine::Color paint, trim, stripe;
  bool stripes;
  Wing wing;
  bool openTop;  ///< a roadster: windscreen and roll hoops instead of a roof
  bool fins;     ///< tail fins and side pods
};

/// One catalog car. Players' saves hold cars by id and the shop charges `price`: an existing car's id,
/// name and price never change.
struct CarSpec {
  int32_t id;
  const char* name;
  int32_t price;  ///< coins
  /// Ratings 0..20: the garage's bars show rating / 20, the race turns them into the kit's drive
  /// (CarValuesFor, then KitDriveFor).
  float topSpeed, nitro, handling, brakes;
  float massKg;
  engine::DrivenWheels drivenWheels;  ///< as the player drives it (computer cars pull with the front wheels)
  CarLook look;
};

/// Every car, in id order: ids run 0, 1, 2 ... with no gap (the garage browses them by position).
std::span<const CarSpec> CarCatalog();
/// The row of a car id; the first car's for an id the catalog does not know.
const CarSpec& CarSpecOf(int32_t id);

/// What the kit builds a catalog car's template from, all but its meshes and materials: the root named
/// by the id, mass, collision box and centre of mass from the look, the wheels where the look puts them,
/// the chassis (wheel radius, suspension travel, driven wheels). The drive stays the kit's default,
/// which is the first car's, until the race applies the car's values.
engine::CarBuildSettings KitBuildFor(const CarSpec& car);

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
/// - engineTorque (6000..18000): acceleration from standstill in m/s² = 3.7 + engineTorque / 4000
///   (5.2 m/s² for 6000, 8.2 m/s² for 18000): each step of the ratings adds what it always did, and the
///   starter car reaches 100 km/h in about 6.6 s instead of 11.6 (the hypercar in 3.9 instead of 5.3).
/// - brakeTorque (4000..14400): braking in m/s² = 4 + brakeTorque / 1600 (6.5 for 4000, 13 for 14400).
/// - steerAngle (21..98): the lock in degrees = 15 + steerAngle / 5 (19.2° for 21, 34.6° for 98), kept
///   within 5°..45°.
/// Negative values count as 0.
KitDrive KitDriveFor(float maxSpeed, float engineTorque, float brakeTorque, float steerAngle);

/// Writes a drive into the kit's settings, leaving the chassis as it is.
void ApplyKitDrive(const KitDrive& drive, engine::CarControllerSettings& settings);

}  // namespace kalo
