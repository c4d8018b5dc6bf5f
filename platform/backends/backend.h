// What every backend does each frame, in one place: a backend (headless, the SDL window, the browser's page
// on top of the window) implements the few calls below, and Backend::Frame() runs them, and the duties that
// are the same everywhere, in one order:
//
//   1. BeginFrame(seconds)   the backend: the frame's real time, the screen's size, the platform's input
//                            (false: no frame: Frame() returns false before anything ticks)
//   2. beforeTick(engine)    the caller's hook: a scripted player sets its input over the platform's
//   3. Engine::Tick(seconds) the game's frame (its wall and CPU time kept in lastTick(), when asked)
//   4. PlayAudio()           the backend: the frame's sounds go to the device, or are dropped
//   5. links                 every link the game asked for is checked (DeliverLinks) and handed to OpenLink()
//   6. Draw()                the backend: the frame is drawn (nothing without a screen)
//   7. screen requests       when a screenshot or a capture is pending, ReadScreen() is asked once for the
//                            picture just drawn; with one, each screenshot goes to SaveScreenshot(); every
//                            capture is answered with it, or with null when there is no picture
//   8. Present()             the backend: the frame is shown (false: stop after this frame)
//   9. limits                Frame() returns false once the game asked to quit or a FrameLimits is reached
//
// A backend reports its own reasons to read the screen by adding to Engine::requests() before step 7 (in
// Draw(), say). The loop may belong to the caller (a browser calls Frame() from its animation frame) or to
// Run().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/engine.h"

namespace engine {

/// When a run of frames stops by itself.
struct FrameLimits {
  uint64_t frames = 0;      ///< stop once the engine has completed this many frames (0: no limit)
  double gameSeconds = -1;  ///< stop once this much game time has passed (< 0: no limit)
};

/// Wall and CPU time of the last Engine::Tick.
struct TickTime {
  double wallMs = 0;
  double cpuMs = 0;  ///< of the calling thread
};

class Backend {
 public:
  /// With timeTicks, every tick's wall and CPU time is measured for lastTick() (a few clock reads a frame,
  /// which a run as fast as the machine goes does without).
  explicit Backend(Engine& engine, FrameLimits limits = {}, bool timeTicks = false)
      : engine_(engine), limits_(limits), timeTicks_(timeTicks) {}
  virtual ~Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  /// One frame: the steps above. False once the run should stop (the backend's BeginFrame or Present said
  /// so, the game asked to quit, a limit was reached).
  bool Frame();
  /// Frames until Frame() returns false; returns the exit status.
  int Run();
  /// 0, unless the backend met a failure that the run's caller must hear of (a screenshot asked for on the
  /// command line that could not be written).
  int exitStatus() const { return exitStatus_; }

  /// Called every frame after the platform's input and before the game's tick (step 2).
  std::function<void(Engine&)> beforeTick;

  const FrameLimits& limits() const { return limits_; }
  /// Zero unless the backend was made with timeTicks.
  const TickTime& lastTick() const { return lastTick_; }

 protected:
  /// Step 1: puts the real time this frame stands for in `seconds` (a fixed step, or the clock's), tells the
  /// engine the screen's size, and moves the platform's input into Engine::input(). False when no frame can
  /// run (the window was closed, there is nothing to draw on).
  virtual bool BeginFrame(float& seconds) = 0;
  /// Step 4: takes the frame's sounds from Engine::audio() (its one-shots, stops and playing sources) to the
  /// device; a backend without one drops them (Audio::Discard), so that they do not pile up.
  virtual void PlayAudio() = 0;
  /// Step 5, for each web address the game asked to open, in order: the engine's LinkOpener service opens
  /// it; without one it is only logged ("Would open link ...").
  virtual void OpenLink(const std::string& url);
  /// Step 6: draws the frame.
  virtual void Draw() = 0;
  /// Step 7: the frame just drawn (RGBA8, rows from the top, screen-sized), or null without a screen. Asked
  /// at most once a frame, and only when something wants it.
  virtual std::shared_ptr<const Picture> ReadScreen() = 0;
  /// Step 7: writes the picture to the file (may finish later; the backend reports how it went).
  virtual void SaveScreenshot(const std::string& path, std::shared_ptr<const Picture> screen) = 0;
  /// Step 8: shows the frame. False to stop after it.
  virtual bool Present() = 0;

  void SetExitStatus(int status) { exitStatus_ = status; }

  Engine& engine_;

 private:
  void AnswerScreenRequests();

  FrameLimits limits_;
  bool timeTicks_;
  TickTime lastTick_;
  int exitStatus_ = 0;
};

}  // namespace engine
