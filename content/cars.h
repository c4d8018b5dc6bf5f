// The ten cars of the catalog as templates "Cars/0".."Cars/9", and the markers "Misc/BlueTarget" and
// "Misc/RedTarget". Every car comes from one parametric low-poly generator.
#pragma once

#include <string>

#include "platform/engine/math.h"
#include "platform/engine/widgets.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace content {

inline constexpr int kCarCount = 10;

enum class Wing { None, Lip, Duck, High, Huge };

/// How one car looks and sits. Lengths in metres, along +z (front), +x (right), +y (up).
struct CarLook {
  const char* style;  ///< a word for the shape, for humans ("hatchback", "hypercar")
  float length, width;
  float clearance;      ///< underside above the ground
  float bodyHeight;     ///< from the underside to the beltline
  float noseHeight;     ///< beltline height at the nose, fraction of bodyHeight
  float tailHeight;     ///< at the tail, fraction of bodyHeight
  float cabinStart, cabinEnd;  ///< along the car, -1 (tail) .. 1 (nose)
  float cabinHeight;
  float rakeFront, rakeRear;   ///< how far the roof is drawn in from the cabin's ends, metres
  float wheelRadius, wheelWidth;
  float wheelbase;             ///< metres between the axles
  engine::Color paint, trim, stripe;
  bool stripes;
  Wing wing;
  bool openTop;     ///< a roadster: windscreen and roll hoops instead of a roof
  bool fins;        ///< tail fins and side pods
  float massKg;
};

const CarLook& LookOf(int carId);

/// Builds car `id`'s template into the current scene: a root named by the id with a rigid body, a box
/// collider and the car controller; the child "Body" (all that is seen: hull, cabin, lamps and wheels)
/// is the controller's body object; the child "NOS" (the nitro flames) stands hidden.
engine::Object& BuildCar(engine::Engine& engine, int id);

/// A floating arrow that rides at the car's origin: blue for the player, red for the others.
engine::Object& BuildTarget(engine::Engine& engine, bool player);

/// Registers "Cars/0".."Cars/9", "Misc/BlueTarget" and "Misc/RedTarget".
void RegisterCarTemplates(engine::Engine& engine);

}  // namespace content
