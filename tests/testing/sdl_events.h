// Events queued to SDL as the player's devices would send them, for tests that drive a real window.
#pragma once

#include <SDL.h>

namespace kalo::testing {

/// The window SDL addresses events to: the one whose GL context is current.
inline Uint32 CurrentWindowId() { return SDL_GetWindowID(SDL_GL_GetCurrentWindow()); }

/// A key pressed (SDL_KEYDOWN) or released (SDL_KEYUP) in the current window.
inline void PushKey(Uint32 type, SDL_Keycode key) {
  SDL_Event ev{};
  ev.type = type;
  ev.key.windowID = CurrentWindowId();
  ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.key.keysym.sym = key;
  SDL_PushEvent(&ev);
}

/// The left mouse button pressed or released at `at` (window pixels, y from the top). `which` is the mouse:
/// SDL_TOUCH_MOUSEID marks the copy SDL makes of a touch.
inline void PushMouseButton(Uint32 type, SDL_Point at, Uint32 which = 0) {
  SDL_Event ev{};
  ev.type = type;
  ev.button.windowID = CurrentWindowId();
  ev.button.which = which;
  ev.button.button = SDL_BUTTON_LEFT;
  ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.button.x = at.x;
  ev.button.y = at.y;
  SDL_PushEvent(&ev);
}

/// A finger of a touch screen down, moved or up (SDL_FINGERDOWN, SDL_FINGERMOTION, SDL_FINGERUP) at `x`, `y` in
/// 0..1 of the window from its top-left, as a phone's screen reports it.
inline void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
  SDL_Event ev{};
  ev.type = type;
  ev.tfinger.windowID = CurrentWindowId();
  ev.tfinger.touchId = 1;
  ev.tfinger.fingerId = finger;
  ev.tfinger.x = x;
  ev.tfinger.y = y;
  ev.tfinger.pressure = type == SDL_FINGERUP ? 0 : 1;
  SDL_PushEvent(&ev);
}

}  // namespace kalo::testing
