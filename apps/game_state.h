// The game's state as the browser page's tests and support tools read it (window.kalo.state()): the scene,
// the shown panels, every pressable button with its rectangle, and the player's race.
#pragma once

#include <string>

#include "platform/engine/engine.h"

namespace app {

/// {scene: "menu"|"race", coins, unlockedLevels, panels: [names], buttons: [{name, x, y, w, h}], race: null | {lap,
/// laps, place, cars, speedKmh, throttle, brake, steer, nitro, nitroOn, camera, finished}}. Rectangles are in CSS
/// pixels from the viewport's top-left: the screen's pixels divided by `pixelRatio`. The touch pedals are listed with
/// the buttons as "Area_Gas" and "Area_Brake" while the race takes them.
std::string GameStateJson(engine::Engine& engine, double pixelRatio);

}  // namespace app
