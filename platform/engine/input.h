// Input state that a backend fills before each frame and the engine clears after it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace engine {

/// One pointer: the mouse, or one finger on a touch screen. Every finger is its own pointer.
struct Pointer {
  /// The mouse is kMouse; a finger keeps the id its backend gave it while it touches the screen.
  int64_t id = 0;
  /// Pixels from the bottom-left corner of the screen.
  Vec2 position{};
  bool held = false;
  /// Went down / came up during this frame (both, for a tap shorter than a frame).
  bool pressed = false;
  bool released = false;
};

/// Gravity measured in a device's own axes (those of its natural, upright screen) seen in the axes of its
/// screen as shown now: `angle` is how far the device is turned counter-clockwise from upright, in degrees
/// (0, 90, 180 or 270, as a browser's screen.orientation.angle counts it). Turning the phone like a wheel
/// then steers the same way in both landscape orientations.
inline Vec3 GravityOnScreen(Vec3 device, int angle) {
  switch (((angle % 360) + 360) % 360) {
    case 90:
      return {-device.y, device.x, device.z};
    case 180:
      return {-device.x, -device.y, device.z};
    case 270:
      return {device.y, -device.x, device.z};
    default:
      return device;
  }
}

struct Input {
  static constexpr int64_t kMouse = 0;

  /// Every pointer held now or released during this frame, in the order they went down.
  std::vector<Pointer> pointers;

  /// The primary pointer: the first of `pointers` (the one down longest), mirrored here for code that
  /// follows one pointer only. Read-only: change pointers through the helpers below.
  bool pointerHeld = false;
  Vec2 pointerPosition{};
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
  /// A pointer goes down at `at` (or, already down, moves there).
  void PressPointer(Vec2 at, int64_t id = kMouse) {
    Pointer* p = Find(id);
    if (!p || !p->held) {
      if (!p) p = &pointers.emplace_back();
      p->id = id;
      p->pressed = true;
      p->held = true;
    }
    p->position = at;
    SyncPrimary();
  }
  void MovePointer(Vec2 at, int64_t id = kMouse) {
    if (Pointer* p = Find(id); p && p->held) p->position = at;
    SyncPrimary();
  }
  /// The pointer comes up where it is (a click lands there).
  void ReleasePointer(int64_t id = kMouse) {
    if (Pointer* p = Find(id); p && p->held) {
      p->held = false;
      p->released = true;
    }
    SyncPrimary();
  }
  /// Every pointer is let go without a release, so nothing beneath is clicked (the window lost the focus).
  void CancelPointers() {
    pointers.clear();
    SyncPrimary();
  }
  /// Whether any held pointer lies in the rectangle [x0, x1) × [y0, y1).
  bool AnyPointerIn(float x0, float y0, float x1, float y1) const {
    for (const Pointer& p : pointers)
      if (p.held && p.position.x >= x0 && p.position.x < x1 && p.position.y >= y0 && p.position.y < y1) return true;
    return false;
  }
  void ReleaseKey(std::string_view key) {
    keysHeld.erase(std::string(key));
    keysReleased.insert(std::string(key));
  }
  /// Forgets the events of the frame just run; held state stays.
  void EndFrame() {
    std::erase_if(pointers, [](const Pointer& p) { return !p.held; });
    for (Pointer& p : pointers) p.pressed = false;
    keysReleased.clear();
    SyncPrimary();
  }

 private:
  Pointer* Find(int64_t id) {
    for (Pointer& p : pointers)
      if (p.id == id) return &p;
    return nullptr;
  }
  void SyncPrimary() {
    if (pointers.empty()) {
      pointerHeld = pointerPressed = pointerReleased = false;
      return;
    }
    const Pointer& p = pointers.front();
    pointerHeld = p.held;
    pointerPosition = p.position;
    pointerPressed = p.pressed;
    pointerReleased = p.released;
  }
};

}  // namespace engine
