#include "race/race_keys.h"

#include "race/race_ui.h"

namespace kalo {

void RaceKeys::OnFrame() {
  const engine::Input& in = engine().input();
  bool escape = in.KeyReleased("escape");
  bool focusLost = in.KeyReleased("focus_lost");
  if (!escape && !focusLost) return;
  RaceUI* ui = object().GetComponent<RaceUI>();
  if (!ui) return;
  // A dialog over the race (the leaderboard, a share) closes first.
  if (escape)
    if (engine::Button* cancel = engine().widgets().CancelButton();
        cancel && !cancel->object().IsDescendantOf(object())) {
      cancel->Click();
      return;
    }
  auto shown = [](const engine::Weak<engine::Object>& o) { return o && o->activeSelf(); };
  // A finished race has its result panel: nothing to pause.
  if (shown(ui->wonPanel) || shown(ui->lostPanel)) return;
  if (!shown(ui->pausePanel))
    ui->ShowPausePanel();
  else if (escape)
    ui->HidePausePanel();
}

}  // namespace kalo
