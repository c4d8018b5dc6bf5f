// The menu scene, first in the game's scene order.
#pragma once

#include <functional>
#include <string>

namespace engine {
class Engine;
class Object;
class Button;
}  // namespace engine

namespace content {

/// Name of the menu scene.
inline constexpr const char* kMenuSceneName = "MainMenu";

/// Resource path of the avatar-item template the avatar selection copies.
inline constexpr const char* kAvatarItemTemplate = "Misc/AvatarItem";

void BuildMenuScene(engine::Engine& engine);
/// The one close button of every window (popups, the settings): the cross on a round red plate, a click's
/// sound, the back key's button (cancel). Named "Button_Close".
engine::Button& CloseButton(engine::Engine& e, engine::Object& window, std::function<void()> action);
/// Registers the menu scene's templates (the menu scene does it itself when they are missing).
void RegisterMenuTemplates(engine::Engine& engine);

}  // namespace content
