// Registers everything the game needs at run time with an engine: scenes in the game's order,
// templates, pictures and sound clips.
#pragma once

namespace engine {
class Engine;
}

namespace content {

void RegisterGame(engine::Engine& engine);

}  // namespace content
