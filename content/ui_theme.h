// The colours of the game's screens, in one table: the menus, the settings panel and the race's display
// take theirs from here, so one look is one edit.
#pragma once

#include "platform/engine/widgets.h"

namespace content::ui {

using engine::Color;

// ---- everywhere ----
inline constexpr Color kWhite{1, 1, 1, 1};
/// Coins, prices, a won race's heading.
inline constexpr Color kGold{1, 0.82f, 0.2f, 1};
/// The dark card under a popup's contents: the settings' window, the pause and result cards.
inline constexpr Color kCard{0.1f, 0.12f, 0.18f, 0.95f};
/// The shade over the whole screen under a popup: it dims what is behind and takes its presses.
inline constexpr Color kShade{0, 0, 0, 0.7f};
/// A card's main button, and its other buttons.
inline constexpr Color kButton{0.16f, 0.45f, 0.85f, 1};
inline constexpr Color kButtonAlt{0.3f, 0.32f, 0.38f, 1};
/// The pale caption beside a value ("POS", "LAP", a setting's name).
inline constexpr Color kCaption{0.8f, 0.85f, 0.95f, 1};

// ---- the menus ----
/// The top and bottom bars.
inline constexpr Color kBarColor{0.05f, 0.06f, 0.09f, 0.85f};
/// A menu popup's window and the level selection's card.
inline constexpr Color kPanelColor{0.09f, 0.1f, 0.14f, 0.96f};
/// A dark plate that keeps a line of text readable over the showroom.
inline constexpr Color kPlate{0, 0, 0, 0.6f};
/// The menus' round icon buttons and plain buttons.
inline constexpr Color kButtonColor{0.2f, 0.3f, 0.5f, 1};
inline constexpr Color kRaceColor{0.12f, 0.62f, 0.25f, 1};
inline constexpr Color kBuyColor{0.85f, 0.55f, 0.08f, 1};
/// Back and close.
inline constexpr Color kBackColor{0.55f, 0.2f, 0.2f, 1};
/// A car's rating bar: its track and its fill.
inline constexpr Color kBarBack{0.2f, 0.22f, 0.28f, 1};
inline constexpr Color kBarFill{0.95f, 0.45f, 0.1f, 1};

// ---- the race ----
/// The dim over the race under the pause and result panels: the race stays in sight behind them.
inline constexpr Color kRaceDim{0, 0, 0, 0.6f};

}  // namespace content::ui
