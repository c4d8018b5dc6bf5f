// The ten cars of the catalog as templates "Cars/0".."Cars/9", and the markers "Misc/BlueTarget" and
// "Misc/RedTarget". Every car comes from one parametric low-poly generator.
#pragma once

#include <string>

#include "data/car_catalog.h"
#include "platform/engine/math.h"
#include "platform/engine/widgets.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace content {

using kalo::CarLook;
using kalo::Wing;

/// Builds car `id`'s template (its catalog row, kalo::CarSpecOf) into the current scene: a root named by the id with a
/// rigid body, a box collider and the car controller; the child "Body" (all that is seen: hull, cabin, lamps and
/// wheels) is the controller's body object; the child "NOS" (the nitro flames) stands hidden.
engine::Object& BuildCar(engine::Engine& engine, int id);

/// A floating arrow that rides at the car's origin: blue for the player, red for the others.
engine::Object& BuildTarget(engine::Engine& engine, bool player);

/// Registers "Cars/<id>" for every car of the catalog, "Misc/BlueTarget" and "Misc/RedTarget".
void RegisterCarTemplates(engine::Engine& engine);

}  // namespace content
