// The player's settings panel: an overlay of its own over the menus or the paused race, laid out for the
// screen's shape like every other panel.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {
class UI_Settings;
}

namespace content {

/// Builds the panel, hidden, as a root object of the current scene.
kalo::UI_Settings& BuildSettingsPanel(engine::Engine& e);

}  // namespace content
