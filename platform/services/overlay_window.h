// The small windows that the local stand-ins of outside services put over the game (a store's purchase
// dialog, a games service's leaderboard), built one way.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/widgets.h"

namespace engine::services {

/// The name of the window under an overlay's root.
inline constexpr const char* kOverlayWindowName = "Window";

struct OverlayWindowSettings {
  std::string name;         ///< the root object's name, which tests and tools look for
  int sortOrder = 100;      ///< above every game canvas
  float shadeAlpha = 0.6f;  ///< how far the shade under the window dims the game
  Vec2 size{960, 600};      ///< reference units of the 1080-unit square canvas
  Color color{0.12f, 0.13f, 0.16f, 1};
};

/// A root with its own canvas (a 1080-unit square fits on every screen, portrait or landscape), a shade
/// that dims the game and keeps its buttons from being pressed, and a centred "Window". Returns the window;
/// its parent is the root to destroy when the window closes.
Object& OpenOverlayWindow(Engine& engine, const OverlayWindowSettings& settings);

/// A label in the window, centred on position.
Label& OverlayLabel(Engine& engine, Object& window, const char* name, std::string text, Vec2 position, Vec2 size,
                    float fontSize);

/// A rounded button in the window with a "Text" caption; cancel makes the back key press it.
Button& OverlayButton(Engine& engine, Object& window, const char* name, const char* caption, Vec2 position, Vec2 size,
                      Color color, std::function<void()> action, bool cancel);

}  // namespace engine::services
