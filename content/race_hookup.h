// Where a track scene meets the race: the race loader component on the scene's "RaceLoader" object.
#pragma once

namespace engine {
class Object;
}

namespace content {

/// Puts the race's loader on the object; creating it brings the race into the scene.
void AddRaceLoader(engine::Object& object);

}  // namespace content
