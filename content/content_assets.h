// Everything content makes for the game, registered with an engine: the track scenes, the templates by
// resource path, the pictures and the sound clips.
#pragma once

namespace engine {
class Engine;
}

namespace content {

/// Registers the track scenes (after whatever scenes are already registered), templates, pictures and clips.
void RegisterContent(engine::Engine& engine);

}  // namespace content
