// Drives the engine without a window: a fixed frame time, no audio device, as fast as the machine goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/backends/backend.h"
#include "platform/engine/engine.h"

namespace engine {

struct HeadlessSettings {
  float frameSeconds = 1.0f / 60.0f;  ///< real time per frame
  FrameLimits limits;                 ///< where Frame() and Run() stop
};

/// Nothing leaves a headless game: sounds are dropped, links are checked and logged (unless a LinkOpener is
/// installed), screenshots are not written and captures are answered with null.
class HeadlessBackend : public Backend {
 public:
  /// Nothing is drawn: the engine is told so (Engine::drawsFrames).
  explicit HeadlessBackend(Engine& engine, HeadlessSettings settings = {})
      : Backend(engine, settings.limits), settings_(settings) {
    engine.SetDrawsFrames(false);
  }

  /// Runs frames until the count is reached, the game asks to quit, or `until` returns true.
  /// Returns the frames run.
  uint64_t RunFrames(uint64_t frames, const std::function<bool()>& until = {});
  /// Runs until this much game time has passed (or the game quits, or `until` returns true).
  uint64_t RunGameSeconds(double seconds, const std::function<bool()>& until = {});

 protected:
  bool BeginFrame(float& seconds) override {
    seconds = settings_.frameSeconds;
    return true;
  }
  void PlayAudio() override { engine_.audio().Discard(); }
  void Draw() override {}
  std::shared_ptr<const Picture> ReadScreen() override { return nullptr; }
  void SaveScreenshot(const std::string&, std::shared_ptr<const Picture>) override {}
  bool Present() override { return true; }

 private:
  HeadlessSettings settings_;
};

}  // namespace engine
