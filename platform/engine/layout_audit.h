// A check of what the widgets show on this screen, as a player's finger and eye meet it: every button that
// can be pressed lies inside the safe area, is big enough for a fingertip and overlaps no other; nothing
// else lies partly over it; nothing shown leaves the screen; every label's text fits its box.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/text.h"

namespace engine {

struct LayoutAuditRules {
  /// Pixels of slack in every comparison (rounding of the layout).
  float tolerance = 0.5f;
  /// Screen areas whose presses belong to something else (touch zones): no pressable button may reach in.
  std::vector<Rect> reserved;
};

/// A button that a finger can reach: shown, interactable, and not wholly under something that catches the
/// pointer before it.
struct PressableButton {
  Button* button;
  Rect rect;
};

/// The shown, interactable buttons that no pointer-catching widget drawn later covers entirely.
std::vector<PressableButton> PressableButtons(Engine& engine);

/// One line per fault, naming the widgets by their paths ("Canvas/PANEL_TOP/Button_Shop"); empty when the
/// screen is sound.
std::vector<std::string> AuditLayout(Engine& engine, const TextMeasure& measure, const LayoutAuditRules& rules = {});

/// The object's path of names from its root.
std::string ObjectPath(const Object& object);

}  // namespace engine
