// Drives the engine without a window: a fixed frame time, no audio device, as fast as the machine goes.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/engine/engine.h"

namespace engine {

struct HeadlessSettings {
  float frameSeconds = 1.0f / 60.0f;  ///< real time per frame
};

class HeadlessBackend {
 public:
  /// Nothing is drawn: the engine is told so (Engine::drawsFrames).
  explicit HeadlessBackend(Engine& engine, HeadlessSettings settings = {}) : engine_(engine), settings_(settings) {
    engine.SetDrawsFrames(false);
  }

  /// One frame: what a backend does around Engine::Tick (here: drop audio, forget links and screenshots).
  void Frame();
  /// Runs frames until the count is reached, the game asks to quit, or `until` returns true.
  /// Returns the frames run.
  uint64_t RunFrames(uint64_t frames, const std::function<bool()>& until = {});
  /// Runs until this much game time has passed (or the game quits, or `until` returns true).
  uint64_t RunGameSeconds(double seconds, const std::function<bool()>& until = {});

  /// Called before each frame's tick; a scripted player sets input here.
  std::function<void(Engine&)> beforeFrame;

 private:
  Engine& engine_;
  HeadlessSettings settings_;
};

}  // namespace engine
