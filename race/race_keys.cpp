/*
 * Translates keyboard, gamepad and window events into race actions. The free functions give each
 * action its set of keys, and the component passes releases on to the RaceUI on the same object,
 * with open dialogs and panels deciding first what gets through.
 */
#include "race/race_keys.h"

#include "race/race_ui.h"

namespace kalo {

bool GasKeyHeld(const engine::Input& in) {
  return in.KeyHeld("up") || in.KeyHeld("w") || in.KeyHeld("gamepad_right_trigger");
}
bool BrakeKeyHeld(const engine::Input& in) {
  return in.KeyHeld("down") || in.KeyHeld("s") || in.KeyHeld("gamepad_left_trigger");
}
bool NitroKeyReleased(const engine::Input& in) { return in.KeyReleased("n") || in.KeyReleased("gamepad_a"); }
bool CameraKeyReleased(const engine::Input& in) { return in.KeyReleased("c") || in.KeyReleased("gamepad_y"); }
bool ResetKeyReleased(const engine::Input& in) { return in.KeyReleased("r") || in.KeyReleased("gamepad_x"); }

void RaceKeys::OnFrame() {
  const engine::Input& in = engine().input();
  RaceUI* ui = object().GetComponent<RaceUI>();
  if (!ui) return;
  bool escape = in.KeyReleased("escape");
  bool focusLost = in.KeyReleased("focus_lost");
  // A dialog over the race (the leaderboard, a share) closes first.
  if (escape)
    if (engine::Button* cancel = engine().widgets().CancelButton();
        cancel && !cancel->object().IsDescendantOf(object())) {
      // Returning here keeps one escape from both closing the dialog and toggling the pause.
      cancel->Click();
      return;
    }
  auto shown = [](const engine::Weak<engine::Object>& o) { return o && o->activeSelf(); };
  // A finished race has its result panel: nothing to pause, nothing to drive.
  if (shown(ui->wonPanel) || shown(ui->lostPanel)) return;
  // Losing focus can only open the pause panel; closing it takes escape.
  if (escape || focusLost) {
    if (!shown(ui->pausePanel))
      ui->ShowPausePanel();
    else if (escape)
      ui->HidePausePanel();
  }
  // Tested after the toggle, so the panel's new state decides whether this frame's other keys
  // count.
  if (shown(ui->pausePanel)) return;
  if (NitroKeyReleased(in)) ui->NOSOn();
  if (CameraKeyReleased(in)) ui->ChangeCamera();
  if (ResetKeyReleased(in)) ui->ResetCar();
}

}  // namespace kalo
