// Input state that a backend fills before each frame and the engine clears after it.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "platform/engine/math.h"

namespace engine {

struct Input {
  /// The primary pointer (mouse or first touch) is down.
  bool pointerHeld = false;
  /// Pixels from the bottom-left corner of the screen.
  Vec2 pointerPosition{};
  /// Went down / came up during this frame.
  bool pointerPressed = false;
  bool pointerReleased = false;
  /// Acceleration along the screen's axes in g: x to the right, y up, z out of the screen.
  Vec3 acceleration{0, 0, -1};
  /// Keys by lower-case name ("n", "escape", "left") released during this frame, and those held now.
  /// A window backend also reports "focus_lost" as released in the frame the window lost the focus.
  std::set<std::string, std::less<>> keysReleased;
  std::set<std::string, std::less<>> keysHeld;

  bool KeyReleased(std::string_view key) const { return keysReleased.count(key) > 0; }
  bool KeyHeld(std::string_view key) const { return keysHeld.count(key) > 0; }

  // Helpers for backends and scripted players.
  void PressPointer(Vec2 at) {
    pointerPosition = at;
    if (!pointerHeld) pointerPressed = true;
    pointerHeld = true;
  }
  void ReleasePointer() {
    if (pointerHeld) pointerReleased = true;
    pointerHeld = false;
  }
  void ReleaseKey(std::string_view key) {
    keysHeld.erase(std::string(key));
    keysReleased.insert(std::string(key));
  }
  /// Forgets the events of the frame just run; held state stays.
  void EndFrame() {
    pointerPressed = pointerReleased = false;
    keysReleased.clear();
  }
};

}  // namespace engine
