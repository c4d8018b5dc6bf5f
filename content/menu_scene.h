// The menu scene, first in the game's scene order.
#pragma once

namespace engine {
class Engine;
}

namespace content {

/// Name of the menu scene.
inline constexpr const char* kMenuSceneName = "MainMenu";

/// Resource path of the avatar-item template the avatar selection copies.
inline constexpr const char* kAvatarItemTemplate = "Misc/AvatarItem";

void BuildMenuScene(engine::Engine& engine);
/// Registers the menu scene's templates (the menu scene does it itself when they are missing).
void RegisterMenuTemplates(engine::Engine& engine);

}  // namespace content
