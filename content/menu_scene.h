// The menu scene, first in the game's scene order.
#pragma once

namespace engine {
class Engine;
}

namespace content {

/// Name of the menu scene.
inline constexpr const char* kMenuSceneName = "MainMenu";

void BuildMenuScene(engine::Engine& engine);

}  // namespace content
