// The game's state as the browser page's tests and support tools read it (window.kalo.state()): the scene,
// the shown panels, every pressable button with its rectangle, and the player's race.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/engine.h"

namespace app {

/// {scene: "menu"|"race", coins, unlockedLevels, panels: [names], buttons: [{name, x, y, w, h}], race: null | {lap,
/// laps, place, cars, speedKmh, throttle, brake, steer, nitro, nitroOn, camera, finished}}. Rectangles are in CSS
/// pixels from the viewport's top-left: the screen's pixels divided by `pixelRatio`. The touch pedals are listed with
/// the buttons as "Area_Gas" and "Area_Brake" while the race takes them.
std::string GameStateJson(engine::Engine& engine, double pixelRatio);

/// How the last frame was drawn, for window.kalo.state()'s "render".
struct RenderFacts {
  double pixelRatio = 1;                  ///< drawing buffer pixels per CSS pixel
  double deviceRatio = 1;                 ///< the browser's devicePixelRatio
  int canvasWidth = 0, canvasHeight = 0;  ///< pixels
  int sceneWidth = 0, sceneHeight = 0;    ///< pixels the 3D scene was drawn at
  double scale = 1;                       ///< the adaptive 3D scale, beneath the preset's
  double frameMs = 0;                     ///< time from one frame's start to the next, smoothed
  double gameMs = 0;                      ///< the last frame's own work: events, tick, drawing submitted
  std::string preset;
  std::string rendererSpeed;  ///< "normal" or "slow"
  int drawCalls = 0;
  int64_t triangles = 0;
  uint64_t frames = 0;  ///< frames drawn since the start
};
/// The state above with "render": {pixelRatio, deviceRatio, canvas: [w, h], scene: [w, h], scale, frameMs,
/// gameMs, preset, rendererSpeed, drawCalls, triangles, frames}; rectangles are divided by its pixelRatio.
std::string GameStateJson(engine::Engine& engine, const RenderFacts& render);

}  // namespace app
