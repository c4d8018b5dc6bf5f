// The desktop backend: an SDL2 window with an OpenGL ES 3.0 context, the mouse and every finger as pointers,
// tilt from an accelerometer, the keyboard or a gamepad, SDL audio through the mixer, PNG screenshots.
// One Frame() call is one frame of the game (the steps of Backend, platform/backends/backend.h), so that a
// browser can own the loop instead of Run().
//
// Window focus: losing it mutes the audio and reports the key "focus_lost" in Input::keysReleased for
// that frame (the game pauses a race on it); held keys and the held pointer are let go without a click.
// Gamepad: the left stick tilts; the buttons A, B, X, Y are the keys "gamepad_a" .. "gamepad_y" (held while
// down, released when let go), the triggers the held keys "gamepad_right_trigger" and "gamepad_left_trigger";
// Start and Back are released as "escape".
// Links go to the LinkOpener service that the desktop or the browser installs (Backend::OpenLink).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/backends/sdl/mixer.h"
#include "platform/backends/sdl/screenshot_writer.h"
#include "platform/engine/engine.h"
#include "platform/render/display_fit.h"
#include "platform/render/renderer.h"

struct SDL_Window;
struct _SDL_GameController;
struct _SDL_Sensor;

namespace engine {

struct WindowSettings {
  int width = 1280;  ///< pixels
  int height = 720;  ///< pixels
  bool fullscreen = false;
  std::string title = "Kalo Racing";
  /// Save the frame drawn once this much frame time has passed to screenshotFile, then stop; < 0: never.
  double screenshotAfter = -1;  ///< seconds
  std::string screenshotFile;
  /// Where Frame() and Run() stop by themselves.
  FrameLimits limits;
  /// Real time per frame given to the game; 0 measures the clock (clamped to maxFrameSeconds).
  float fixedFrameSeconds = 0;
  float maxFrameSeconds = 0.1f;
  bool vsync = true;
  /// Waits for the GPU at the end of each frame, so that frame times include the rasterising (it also does
  /// while the overlay shows, to give the GPU's share of the frame).
  bool finishEachFrame = false;
  bool showOverlay = false;
  /// The 3D scene's scale follows the measured frame time (RenderScaleGovernor), beneath the preset's.
  bool adaptiveScale = false;
  /// How fast keyboard tilt eases toward ±1 and back, per second.
  float keyTiltRate = 3.0f;
  float gamepadDeadZone = 0.15f;
  /// A trigger pulled further than this share of its travel counts as held.
  float gamepadTriggerThreshold = 0.3f;
  /// Audio output; a bogus SDL_AUDIODRIVER just leaves the game silent.
  bool audio = true;
  RendererSettings renderer;
  /// When the program started: the first frame's debug line says how long after it the frame was shown
  /// (default: from the backend's creation).
  std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();
};

enum class OpenResult {
  Opened,
  NoDisplay,  ///< no driver was asked for and none found a display: the caller may run headless
  Failed,     ///< the asked-for driver, the window or the GL context failed (logged)
};

/// Milliseconds spent in the parts of the last frame.
struct FrameTimes {
  double tickMs = 0;    ///< the game's own frame: Engine::Tick
  double submitMs = 0;  ///< culling, batching and issuing the draws, including any wait for the GPU
  /// CPU time of this thread over Tick and the draw submission: what the frame costs apart from the
  /// rasterising (which a GPU, or a software renderer's worker threads, do meanwhile).
  double gameCpuMs = 0;
  double frameMs = 0;   ///< the whole frame from events to swap
  double periodMs = 0;  ///< from the start of the frame before to the start of this one
  /// Waiting for the GPU to finish the frame's drawing once it was all submitted (the GPU's share that
  /// the CPU did not hide); < 0 when the backend did not wait (ES 3.0 has no timer queries).
  double gpuWaitMs = -1;
};

class SdlBackend : public Backend {
 public:
  explicit SdlBackend(Engine& engine, WindowSettings settings = {});
  ~SdlBackend() override;

  OpenResult Open();
  /// Open() in steps, for a platform that must not be held up for long at a time (a browser's page, which
  /// gets to answer in between): StartSdl, OpenWindow, OpenContext (the GL context), StartRenderer
  /// (asks for the renderer's shaders without waiting), then, once RendererStarted() or a frame later,
  /// FinishRenderer (the shaders read, the screen's size), OpenDevices (sensors, gamepad) and OpenAudio.
  /// Open() runs them one after the other; each step runs only when the one before succeeded.
  OpenResult StartSdl();
  OpenResult OpenWindow();
  OpenResult OpenContext();
  void StartRenderer();
  /// False while the driver says the renderer's shaders are still being built.
  bool RendererStarted() { return !renderer_ || renderer_->StartDone(); }
  OpenResult FinishRenderer();
  void OpenDevices();
  /// The sound device; without one the game plays on silently (said once in the log).
  void OpenAudio();
  /// A motion sensor other than SDL's (a browser's): gravity in g along the screen's axes; false without a
  /// reading. Used when SDL has no accelerometer.
  std::function<bool(Vec3&)> motionSensor;
  /// The edges that the device hides (notch, rounded corners), in window points; none when unset.
  std::function<ScreenInsets()> safeInsets;
  /// Sizes the drawing buffer where the platform rather than SDL does (a browser's canvas): given SDL's
  /// size in pixels, leaves the size drawn at. Unset: SDL's.
  std::function<void(int& width, int& height)> drawableSize;
  /// Why Open() did not give a window.
  const std::string& problem() const { return problem_; }

  // Frame() (Backend's): events and input, the game's Tick, audio, drawing, screenshots, swap. False once
  // the game should stop (window closed, quit requested, a limit reached, the --screenshot-after frame
  // saved). exitStatus() is 1 when that frame's file could not be written.

  /// Keeps the pixels of the next drawn frame (RGBA8, rows from the top) for capture().
  void CaptureNextFrame() { captureNext_ = true; }
  const std::vector<uint8_t>& capture() const { return capture_; }

  int width() const { return width_; }
  int height() const { return height_; }
  bool audioOpen() const { return audioDevice_ != 0; }
  bool overlayShown() const { return settings_.showOverlay; }
  void SetOverlayShown(bool shown) { settings_.showOverlay = shown; }
  /// Waits for the GPU after each frame from now on (see WindowSettings::finishEachFrame).
  void SetFinishEachFrame(bool finish) { settings_.finishEachFrame = finish; }
  /// Lets the 3D scale follow the frame time from now on (see WindowSettings::adaptiveScale); off puts it
  /// back to the preset's.
  void SetAdaptiveScale(bool on);
  const RenderScaleGovernor& governor() const { return governor_; }
  /// Time from one frame's start to the next, smoothed over the last frames, ms (what the overlay shows).
  double smoothedFrameMs() const { return smoothedFrameMs_; }
  const FrameTimes& times() const { return times_; }
  Renderer& renderer() { return *renderer_; }
  /// A new renderer, with the current one's settings, for a GL context that lost everything it held (a
  /// browser's, given back after a loss); it uploads every mesh and picture again. False when it cannot start.
  bool RecreateRenderer();
  /// Queues the window's gaining or losing the focus as if the system had said so (a page gone out of view,
  /// a lost drawing context): a race pauses, the sound stops.
  static void PushFocus(bool gained);
  Mixer& mixer() { return mixer_; }

 protected:
  /// Before the window is open, or with no renderer: no frame.
  bool BeginFrame(float& seconds) override;
  void PlayAudio() override;
  void Draw() override;
  std::shared_ptr<const Picture> ReadScreen() override;
  void SaveScreenshot(const std::string& path, std::shared_ptr<const Picture> screen) override;
  bool Present() override;

 private:
  void HandleEvents();
  void LoseFocus();
  void UpdateTilt(float seconds);
  bool ReadSensor(Vec3& gravity);
  void FeedAudio();
  void ReportScreenshots();
  Vec2 WindowToPixels(float x, float y) const;
  Vec2 FingerToPixels(float x, float y) const;
  /// The game's pointer id of an SDL finger (0: none, when not `create`).
  int64_t FingerPointer(int64_t finger, bool create);

 public:
  /// The overlay's text (F3): frame, CPU and GPU times, draw calls, triangles, quality preset, pixels per
  /// window point, render scale.
  std::vector<std::string> OverlayLines() const;

 private:
  WindowSettings settings_;
  std::string problem_;
  SDL_Window* window_ = nullptr;
  void* glContext_ = nullptr;
  bool sdlStarted_ = false;
  std::unique_ptr<Renderer> renderer_;
  Mixer mixer_;
  uint32_t audioDevice_ = 0;
  std::unique_ptr<ScreenshotWriter> screenshots_;
  _SDL_GameController* gamepad_ = nullptr;
  _SDL_Sensor* accelerometer_ = nullptr;
  std::set<std::string> missingClips_;

  int width_ = 1, height_ = 1;
  std::map<int64_t, int64_t> fingers_;  ///< SDL finger id -> the game's pointer id
  int64_t nextFingerPointer_ = 1;       ///< 0 is the mouse
  bool quitEvent_ = false;
  bool fullscreen_ = false;
  uint64_t lastCounter_ = 0;
  bool captureNext_ = false;
  std::vector<uint8_t> capture_;
  bool screenshotTaken_ = false;
  bool firstFrameShown_ = false;
  // The current frame's marks, for times_.
  uint64_t frameStart_ = 0, tickEnd_ = 0, drawEnd_ = 0;
  double periodMs_ = 0, drawCpuStart_ = 0, drawCpuEnd_ = 0;
  FrameTimes times_;
  double smoothedFrameMs_ = 0;
  RenderScaleGovernor governor_;
};

}  // namespace engine
