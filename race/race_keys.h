// Keyboard and window shortcuts of a race: Escape pauses (and resumes), losing the window's focus pauses.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

/// Sits beside RaceUI. Key names come from the backend: "escape", and "focus_lost" when the window
/// loses focus (or a phone sends the game to the background).
class RaceKeys : public engine::Component {
 protected:
  void OnFrame() override;
};

}  // namespace kalo
