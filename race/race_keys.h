// Keyboard, gamepad and window shortcuts of a race. Key names come from the backends (lower-case key
// names, "gamepad_..." for a gamepad's buttons and triggers, "focus_lost" when the window loses focus).
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

/// Held: up or W, a gamepad's right trigger.
bool GasKeyHeld(const engine::Input& in);
/// Held: down or S, a gamepad's left trigger.
bool BrakeKeyHeld(const engine::Input& in);
/// Released this frame: N, a gamepad's A.
bool NitroKeyReleased(const engine::Input& in);
/// Released this frame: C, a gamepad's Y.
bool CameraKeyReleased(const engine::Input& in);
/// Released this frame: R, a gamepad's X.
bool ResetKeyReleased(const engine::Input& in);

/// Sits beside RaceUI. Escape (a gamepad's Start) pauses and resumes, losing the window's focus pauses;
/// the nitro, camera and reset keys do what the display's buttons do, but not under the pause or a result
/// panel (the buttons are covered there too). Gas and brake are read by the race manager's controls.
class RaceKeys : public engine::Component {
 protected:
  void OnFrame() override;
};

}  // namespace kalo
