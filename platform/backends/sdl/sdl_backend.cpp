/*
 * Runs the game in an SDL window with an OpenGL ES 3.0 context, turning SDL's events, sensors and
 * gamepad into the engine's input and the engine's sounds into mixer voices. Opening goes in
 * stages, SDL, window, context, renderer, then devices and audio, each needing those before it. In
 * a frame, BeginFrame() takes the time, the sizes and the input, PlayAudio() feeds the mixer,
 * Draw() renders, and Present() adds the overlay, swaps and gathers the timings the other steps
 * marked. The mixer is shared with SDL's audio thread, which pulls samples through
 * AudioCallback().
 */
#include "platform/backends/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/render/gl.h"

namespace engine {

namespace {

// Lower-cases SDL's name for the key, so "Left" becomes "left" and "F11" becomes "f11". A key SDL
// has no name for gives an empty string, which the event handler skips.
std::string KeyName(SDL_Keycode key) {
  std::string name = SDL_GetKeyName(key);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// A variable that is set but empty counts as not asked.
bool DriverAsked() {
  const char* d = std::getenv("SDL_VIDEODRIVER");
  return d && *d;
}

// A gamepad's buttons and triggers reach the game as held and released keys of these names.
const char* GamepadButtonKey(uint8_t button) {
  // Buttons without a name here give null, so callers must test the result before using it as a
  // key.
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return "gamepad_a";
    case SDL_CONTROLLER_BUTTON_B:
      return "gamepad_b";
    case SDL_CONTROLLER_BUTTON_X:
      return "gamepad_x";
    case SDL_CONTROLLER_BUTTON_Y:
      return "gamepad_y";
    default:
      return nullptr;
  }
}
// Shared by UpdateTilt(), which holds and drops these keys, and by the handling of a removed
// gamepad, which must drop the same names.
constexpr const char* kRightTriggerKey = "gamepad_right_trigger";
constexpr const char* kLeftTriggerKey = "gamepad_left_trigger";

// Counter ticks to milliseconds. The subtraction is unsigned, so `from` must not be later than
// `to`, or the result is enormous.
double Ms(uint64_t from, uint64_t to) {
  return static_cast<double>(to - from) * 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
}

// Counts only the time this thread spent running, not the time it slept or waited. Two readings
// can be subtracted only if both were taken on the same thread.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Runs on SDL's audio thread. A stereo float frame takes 8 bytes, so a buffer of 4096 bytes asks
// the mixer for 512 frames.
void AudioCallback(void* user, Uint8* stream, int bytes) {
  static_cast<Mixer*>(user)->Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float) * 2));
}

}  // namespace

// The base takes its limits before the settings are moved, and fullscreen_ reads the moved-to
// member, not the emptied parameter.
SdlBackend::SdlBackend(Engine& engine, WindowSettings settings)
    : Backend(engine, settings.limits, /*timeTicks=*/true),
      settings_(std::move(settings)),
      fullscreen_(settings_.fullscreen) {}

// The order matters: closing the audio device ends the callbacks into the mixer while the mixer
// still exists, and the context is made current so that the renderer can release its GL objects
// before the context and window go. Each step tests its handle, so a backend that opened only
// partly is taken down the same way.
SdlBackend::~SdlBackend() {
  screenshots_.reset();  // finishes files still being written
  if (audioDevice_) SDL_CloseAudioDevice(audioDevice_);
  if (gamepad_) SDL_GameControllerClose(gamepad_);
  if (accelerometer_) SDL_SensorClose(accelerometer_);
  if (glContext_) SDL_GL_MakeCurrent(window_, glContext_);
  renderer_.reset();
  if (glContext_) SDL_GL_DeleteContext(glContext_);
  if (window_) SDL_DestroyWindow(window_);
  if (sdlStarted_) SDL_Quit();
}

// Stops at the first stage that fails and leaves what was already opened to the destructor.
// Missing devices or sound do not fail it. The counter is read last, so the first frame's period
// does not include the time spent opening.
OpenResult SdlBackend::Open() {
  OpenResult result = StartSdl();
  if (result == OpenResult::Opened) result = OpenWindow();
  if (result == OpenResult::Opened) result = OpenContext();
  if (result != OpenResult::Opened) return result;
  StartRenderer();
  result = FinishRenderer();
  if (result != OpenResult::Opened) return result;
  OpenDevices();
  OpenAudio();
  lastCounter_ = SDL_GetPerformanceCounter();
  return result;
}

namespace {

/// What opening a window without success means: no display to ask for (the caller may run headless)
/// unless a driver was asked for by name.
OpenResult NoWindow(Log& log, std::string& problem, const std::string& what) {
  // SDL's error text is read first, before another SDL call can replace it.
  problem = what + " (" + SDL_GetError() + ")";
  if (!DriverAsked()) return OpenResult::NoDisplay;
  log.Error(problem);
  return OpenResult::Failed;
}

}  // namespace

// Starts SDL's video and settles the driver, then sets what the later window and context will be
// made with.
OpenResult SdlBackend::StartSdl() {
  Log& log = engine_.log();
  bool asked = DriverAsked();
#if defined(__linux__) && !defined(__ANDROID__)
  // Without a Wayland session, asking Wayland only prints a complaint of its own.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // The hint has an effect only if it is set before video starts. A driver named in the
  // environment is left alone.
  if (!asked && !(wayland && *wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return NoWindow(log, problem_, "no display");
  // Set before the driver is judged, so that SDL is shut down by the destructor even when the next
  // check returns NoDisplay.
  sdlStarted_ = true;
  // Left to itself SDL falls back to drivers that show nothing; only one asked for by name is wanted.
  const char* chosen = SDL_GetCurrentVideoDriver();
  std::string driver = chosen ? chosen : "";
  // Which driver SDL settled on is known only after it has started, so this cannot be tested
  // earlier.
  if (!asked && (driver == "offscreen" || driver == "dummy" || driver == "evdev")) {
    problem_ = "no display";
    return OpenResult::NoDisplay;
  }
  // Gamepads and sensors are optional; most desktops have neither.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_InitSubSystem(SDL_INIT_SENSOR);
  // With this on, a touch also arrives as a mouse event marked SDL_TOUCH_MOUSEID; HandleEvents()
  // skips those, or one tap would press two pointers.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");

  // These attributes must be set before the window is created, since its pixel format is chosen
  // from them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  return OpenResult::Opened;
}

// The stages can be called one by one, so this one checks that SDL was started, as OpenContext()
// checks for the window.
OpenResult SdlBackend::OpenWindow() {
  if (!sdlStarted_) {
    problem_ = "no window can be opened before SDL is started";
    return OpenResult::Failed;
  }
  // High-DPI lets the drawable have more pixels than the window has points, which is why pointer
  // positions are scaled and the two sizes are asked for separately.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(settings_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             std::max(settings_.width, 64), std::max(settings_.height, 64), flags);
  if (!window_) return NoWindow(engine_.log(), problem_, "no window can be opened");
  return OpenResult::Opened;
}

OpenResult SdlBackend::OpenContext() {
  Log& log = engine_.log();
  if (!window_) {
    problem_ = "No OpenGL ES 3.0 context can be made without a window";
    return OpenResult::Failed;
  }
  glContext_ = SDL_GL_CreateContext(window_);
  if (!glContext_) {
    problem_ = std::string("No OpenGL ES 3.0 context can be made: ") + SDL_GetError();
    log.Error(problem_);
    return OpenResult::Failed;
  }
  SDL_GL_MakeCurrent(window_, glContext_);
  SDL_GL_SetSwapInterval(settings_.vsync ? 1 : 0);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* gpu = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  log.Debug(std::string("Drawing with ") + (version ? version : "?") + " on " + (gpu ? gpu : "?"));
  return OpenResult::Opened;
}

void SdlBackend::StartRenderer() {
  renderer_ = std::make_unique<Renderer>(engine_, settings_.renderer);
  renderer_->Start();
}

// Completes what StartRenderer() began; without a renderer it fails in the same way as one that
// cannot finish. The screen size is handed to the engine here so that it is known before the first
// frame.
OpenResult SdlBackend::FinishRenderer() {
  Log& log = engine_.log();
  if (!renderer_ || !renderer_->Finish()) {
    problem_ = "The renderer cannot start on this OpenGL ES context";
    log.Error(problem_);
    return OpenResult::Failed;
  }
  SDL_GL_GetDrawableSize(window_, &width_, &height_);
  engine_.SetScreenSize(width_, height_);
  screenshots_ = std::make_unique<ScreenshotWriter>();
  return OpenResult::Opened;
}

// Takes the first accelerometer and the first game controller found. A pad plugged in later is
// picked up by HandleEvents().
void SdlBackend::OpenDevices() {
  for (int i = 0; i < SDL_NumSensors() && !accelerometer_; ++i)
    if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accelerometer_ = SDL_SensorOpen(i);
  for (int i = 0; i < SDL_NumJoysticks() && !gamepad_; ++i)
    if (SDL_IsGameController(i)) gamepad_ = SDL_GameControllerOpen(i);
  lastCounter_ = SDL_GetPerformanceCounter();
}

void SdlBackend::OpenAudio() {
  // Without a device the game goes on silently; this is said once.
  auto silent = [&](const std::string& why) {
    engine_.log().Info("No audio device (" + why + "); playing without sound");
    engine_.audio().muted = true;
  };
  if (!settings_.audio) {
    silent("sound switched off for this run");
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    silent(SDL_GetError());
    return;
  }
  // 512 frames at 44100 per second make a block of about 11.6 ms, which bounds how soon a new
  // sound can be heard.
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = AudioCallback;
  want.userdata = &mixer_;
  // Only the frequency may differ from what was asked; SDL converts format and channels itself, so
  // the callback can count on stereo floats.
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!audioDevice_) {
    silent(SDL_GetError());
    return;
  }
  // SDL opens a device paused. The mixer learns the real rate before the device is let run, so
  // that even the first block plays at the right pitch.
  mixer_.SetOutputRate(have.freq);
  SDL_PauseAudioDevice(audioDevice_, 0);
  // Opened late (a browser makes its device in the player's first tap): the game is heard from now on.
  engine_.audio().muted = false;
}

// Scales window points to drawable pixels and flips y. In an 800 x 600 window with a 1600 x 1200
// drawable, the point (100, 50) becomes (200, 1100).
Vec2 SdlBackend::WindowToPixels(float x, float y) const {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  float sx = static_cast<float>(width_) / std::max(ww, 1), sy = static_cast<float>(height_) / std::max(wh, 1);
  // The game counts pixels from the bottom-left corner.
  return {x * sx, static_cast<float>(height_) - y * sy};
}

// At 1600 x 1200, a finger at (0.25, 0.1) becomes (400, 1080). No window size is needed, as the
// input is already a share of it.
Vec2 SdlBackend::FingerToPixels(float x, float y) const {
  // SDL gives fingers in 0..1 of the window, from the top-left.
  return {x * static_cast<float>(width_), (1.0f - y) * static_cast<float>(height_)};
}

// Gives each SDL finger a pointer number for as long as it is down. 0 means the finger is unknown,
// and only a press creates an entry, so movements and lifts of a forgotten finger are ignored.
int64_t SdlBackend::FingerPointer(int64_t finger, bool create) {
  auto it = fingers_.find(finger);
  if (it != fingers_.end()) return it->second;
  if (!create) return 0;
  return fingers_[finger] = nextFingerPointer_++;
}

// Empties SDL's queue into the engine's input. Positions are converted with width_ and height_, so
// BeginFrame() refreshes those first. A quit event only sets a flag, and the rest of the queue is
// still handled.
void SdlBackend::HandleEvents() {
  Input& in = engine_.input();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        quitEvent_ = true;
        break;
      case SDL_WINDOWEVENT:
        // A browser tab that is hidden counts as a window that lost the focus.
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_HIDDEN) LoseFocus();
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_SHOWN)
          engine_.audio().muted = !audioOpen();
        break;
      case SDL_APP_WILLENTERBACKGROUND:  // phones: the game leaves the screen
        LoseFocus();
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        engine_.audio().muted = !audioOpen();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
        in.PressPointer(WindowToPixels(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
        // Moved first, so that the release happens where the button was let go, not at the last
        // motion event.
        in.MovePointer(WindowToPixels(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
        in.ReleasePointer();
        break;
      case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
        in.MovePointer(WindowToPixels(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)));
        break;
      // Every finger is a pointer of its own, so one can hold the gas while another taps a button.
      case SDL_FINGERDOWN:
        // Skips touches that SDL made up from the mouse, which already arrive as mouse events.
        if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        in.PressPointer(FingerToPixels(ev.tfinger.x, ev.tfinger.y), FingerPointer(ev.tfinger.fingerId, true));
        break;
      case SDL_FINGERMOTION:
        if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        if (int64_t id = FingerPointer(ev.tfinger.fingerId, false))
          in.MovePointer(FingerToPixels(ev.tfinger.x, ev.tfinger.y), id);
        break;
      case SDL_FINGERUP:
        if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        if (int64_t id = FingerPointer(ev.tfinger.fingerId, false)) {
          in.MovePointer(FingerToPixels(ev.tfinger.x, ev.tfinger.y), id);
          in.ReleasePointer(id);
          fingers_.erase(ev.tfinger.fingerId);
        }
        break;
      case SDL_KEYDOWN:
        // Key repeat is ignored; a key goes into the held set once per press.
        if (!ev.key.repeat) {
          std::string k = KeyName(ev.key.keysym.sym);
          if (!k.empty()) in.keysHeld.insert(k);
        }
        break;
      case SDL_KEYUP: {
        std::string k = KeyName(ev.key.keysym.sym);
        if (k.empty()) break;
        in.ReleaseKey(k);
        // The window's own keys act on release, so holding one down switches only once. The game
        // still gets the release.
        if (k == "f11" && window_) {
          fullscreen_ = !fullscreen_;
          SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        } else if (k == "f3") {
          settings_.showOverlay = !settings_.showOverlay;
        }
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
        if (const char* k = GamepadButtonKey(ev.cbutton.button)) in.keysHeld.insert(k);
        break;
      case SDL_CONTROLLERBUTTONUP:
        // A gamepad's start or back button does what Escape does.
        if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_START || ev.cbutton.button == SDL_CONTROLLER_BUTTON_BACK)
          in.ReleaseKey("escape");
        if (const char* k = GamepadButtonKey(ev.cbutton.button)) in.ReleaseKey(k);
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // One pad is used at a time: another one connected while a pad is open is left alone.
        if (!gamepad_) gamepad_ = SDL_GameControllerOpen(ev.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        // The removal event carries an instance id, whereas the added event carries a device
        // index, so the open pad's instance id is looked up for the comparison.
        if (gamepad_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad_)) == ev.cdevice.which) {
          SDL_GameControllerClose(gamepad_);
          gamepad_ = nullptr;
          // A pad pulled out mid-press lets go of what it held, without a release.
          for (const char* k : {"gamepad_a", "gamepad_b", "gamepad_x", "gamepad_y", kRightTriggerKey, kLeftTriggerKey})
            in.keysHeld.erase(k);
        }
        break;
      default:
        break;
    }
  }
}

// Mutes the game and drops all held input, because the releases may go to another window and a key
// would otherwise stay held. The name "focus_lost" is put among the released keys, where the game
// can find it. Fingers still down are forgotten and count again only after a new press.
void SdlBackend::LoseFocus() {
  Input& in = engine_.input();
  engine_.audio().muted = true;
  in.keysReleased.insert("focus_lost");
  in.keysHeld.clear();
  in.CancelPointers();  // let go without clicking whatever lies beneath
  fingers_.clear();
}

// Returns false when there is no reading, and `gravity` must then not be used. The motionSensor
// hook is asked only when no accelerometer is open, not when a read of an open one fails.
bool SdlBackend::ReadSensor(Vec3& gravity) {
  if (accelerometer_) {
    // A device lying flat, face up, reads about (0, 0, 9.81), which becomes a gravity of (0, 0,
    // -1).
    float v[3] = {0, 0, 0};
    if (SDL_SensorGetData(accelerometer_, v, 3) != 0) return false;
    // SDL gives the device's push against gravity in m/s²; the game wants gravity in g, in screen axes.
    Vec3 device{-v[0] / SDL_STANDARD_GRAVITY, -v[1] / SDL_STANDARD_GRAVITY, -v[2] / SDL_STANDARD_GRAVITY};
    int angle = 0;
    // The sensor's axes stay fixed to the device while the picture turns, so the angle follows the
    // display. Portrait and unknown orientations use 0.
    switch (SDL_GetDisplayOrientation(0)) {
      case SDL_ORIENTATION_LANDSCAPE:
        angle = 90;
        break;  // the right side up: turned counter-clockwise
      case SDL_ORIENTATION_PORTRAIT_FLIPPED:
        angle = 180;
        break;
      case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
        angle = 270;
        break;
      default:
        break;
    }
    gravity = GravityOnScreen(device, angle);
    return true;
  }
  return motionSensor && motionSensor(gravity);
}

// Picks one source of tilt per frame: a single direction key first, then the stick, then the
// sensor. Left and right together cancel out and count as no key. HandleEvents() must have run, so
// that the held keys are this frame's.
void SdlBackend::UpdateTilt(float seconds) {
  Input& in = engine_.input();
  bool left = in.KeyHeld("left") || in.KeyHeld("a");
  bool right = in.KeyHeld("right") || in.KeyHeld("d");
  float stick = 0;
  if (gamepad_) {
    // The axis reaches -32768, so the quotient can fall just below -1; the clamp further down
    // takes care of that. Inside the dead zone the stick counts as untouched, which lets the
    // sensor or the easing take over.
    stick = SDL_GameControllerGetAxis(gamepad_, SDL_CONTROLLER_AXIS_LEFTX) / 32767.0f;
    if (std::fabs(stick) < settings_.gamepadDeadZone) stick = 0;
    // Triggers run 0..32767; pulled past the threshold they hold their key.
    auto trigger = [&](SDL_GameControllerAxis axis, const char* key) {
      if (SDL_GameControllerGetAxis(gamepad_, axis) / 32767.0f > settings_.gamepadTriggerThreshold)
        in.keysHeld.insert(key);
      else
        in.keysHeld.erase(key);
    };
    trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kRightTriggerKey);
    trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, kLeftTriggerKey);
  }
  Vec3 gravity{};
  bool sensed = ReadSensor(gravity);
  // Without a sensor and with the stick at rest, this branch also runs with no key held, to bring
  // the tilt back to 0.
  if (left != right || (!sensed && stick == 0)) {
    // Keys ease the tilt toward full lock and, once let go, back to level.
    float target = left == right ? 0.0f : (left ? -1.0f : 1.0f);
    // The step is cut off at the target: with a step of 0.2, a tilt of 0.9 heading for 1 lands on
    // 1, and 0.1 heading for 0 lands on 0 instead of swinging past it.
    float step = settings_.keyTiltRate * seconds;
    float x = in.acceleration.x;
    in.acceleration.x = x < target ? std::min(x + step, target) : std::max(x - step, target);
  } else if (stick != 0) {
    in.acceleration.x = Clamp(stick, -1, 1);
  } else {
    in.acceleration = gravity;
  }
}

// Hands the frame's sounds to the mixer: stops, then new one-shots, then the whole list of loops.
// The pause state is set first, since a paused mixer refuses one-shots.
void SdlBackend::FeedAudio() {
  Audio& audio = engine_.audio();
  // No device yet (a browser's before the first tap) mixes nothing: what plays meanwhile is dropped, not kept.
  bool silent = audio.paused || audio.muted || !audioDevice_;
  mixer_.SetPaused(silent);
  Resources& res = engine_.resources();
  // A missing clip is logged once per path, because a loop would otherwise repeat the error on
  // every frame.
  auto clipAt = [&](const std::string& path) {
    auto clip = res.GetClip(path);
    if (!clip && missingClips_.insert(path).second) engine_.log().Error("No sound clip at \"" + path + "\"");
    return clip;
  };
  // Stops come before the new shots, so a source that stops and plays again within a frame has
  // only its earlier sounds cut.
  for (const void* source : audio.DrainStops()) mixer_.StopOneShots(source);
  for (OneShot& shot : audio.Drain())
    if (!silent)
      if (auto clip = clipAt(shot.clip)) mixer_.Play(std::move(clip), shot.volume, shot.pitch, shot.source);
  // The list is built afresh each frame, and a source left out of it falls silent. The source's
  // address is the key by which the mixer finds a loop's place again. A source with a stream plays
  // that and never its clip.
  std::vector<LoopState> loops;
  for (AudioSource* src : engine_.audioSources()) {
    if (src->stream && src->playing && src->IsActiveAndEnabled())
      loops.push_back({src, nullptr, src->volume, 1, src->stream, src->music});
    if (src->stream || !src->loop || !src->playing || src->clip.empty() || !src->IsActiveAndEnabled()) continue;
    if (auto clip = clipAt(src->clip))
      loops.push_back({src, std::move(clip), src->volume, src->pitch, nullptr, src->music});
  }
  mixer_.SetLoops(loops);
}

std::vector<std::string> SdlBackend::OverlayLines() const {
  const RenderStats& s = renderer_->stats();
  const RendererSettings& rs = renderer_->settings();
  char buf[200];
  std::vector<std::string> lines;
  // Guards the division before a first period is known. Each frame moves the average a tenth of
  // the way to the new period: from 16 ms, a frame of 26 ms gives 17 ms.
  double fps = smoothedFrameMs_ > 0 ? 1000.0 / smoothedFrameMs_ : 0;
  std::snprintf(buf, sizeof buf, "Frame %.1f ms (%.0f fps)", smoothedFrameMs_, fps);
  lines.push_back(buf);
  std::string gpu = "n/a";
  // A negative wait means that it was not measured, which shows as "n/a".
  if (times_.gpuWaitMs >= 0) {
    std::snprintf(buf, sizeof buf, "%.2f ms waited", times_.gpuWaitMs);
    gpu = buf;
  }
  std::snprintf(buf, sizeof buf, "CPU %.2f ms (game %.2f, draw %.2f)  GPU %s", times_.gameCpuMs, times_.tickMs,
                times_.submitMs, gpu.c_str());
  lines.push_back(buf);
  std::snprintf(buf, sizeof buf, "Draw calls %d  triangles %lld", s.drawCalls, static_cast<long long>(s.triangles));
  lines.push_back(buf);
  // A scene 960 pixels wide on a 1920 pixel screen shows as 0.50.
  float scale = width_ > 0 && s.sceneWidth > 0 ? static_cast<float>(s.sceneWidth) / width_ : 1.0f;
  std::snprintf(buf, sizeof buf, "Quality %s  render scale %.2f (3D %d x %d of %d x %d)",
                rs.preset.empty() ? "custom" : rs.preset.c_str(), scale, s.sceneWidth, s.sceneHeight, width_, height_);
  lines.push_back(buf);
  if (settings_.adaptiveScale)
    std::snprintf(buf, sizeof buf, "Pixel ratio %.2f  adaptive 3D scale %.2f (frames %.1f ms judged)",
                  engine_.screenScale(), renderer_->adaptiveScale(), governor_.judgedMs());
  else
    std::snprintf(buf, sizeof buf, "Pixel ratio %.2f  adaptive 3D scale off", engine_.screenScale());
  lines.push_back(buf);
  std::snprintf(buf, sizeof buf, "Meshes %d drawn, %d culled, %d casting shadows  scene %s", s.meshesDrawn,
                s.meshesCulled, s.shadowCasters, engine_.sceneName().c_str());
  lines.push_back(buf);
  return lines;
}

// Collects the files finished since the last call without waiting. Only a failure of the run's own
// screenshot file changes the exit status; the others are just logged.
void SdlBackend::ReportScreenshots() {
  for (auto& r : screenshots_->TakeResults()) {
    if (r.ok) {
      engine_.log().Info("Saved screenshot " + r.path);
    } else {
      engine_.log().Error("Could not write screenshot " + r.path + ": " + r.error);
      if (r.path == settings_.screenshotFile) SetExitStatus(1);
    }
  }
}

// Goes through SDL's queue, so the change is handled by the same code as a real one, when
// HandleEvents() next runs.
void SdlBackend::PushFocus(bool gained) {
  SDL_Event ev{};
  ev.type = SDL_WINDOWEVENT;
  ev.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&ev);
}

// Builds a new renderer on the current context, keeping the settings the old one had reached. On
// failure no renderer is left, and BeginFrame() then returns false.
bool SdlBackend::RecreateRenderer() {
  if (!window_ || !glContext_) return false;
  SDL_GL_MakeCurrent(window_, glContext_);
  RendererSettings rs = renderer_ ? renderer_->settings() : settings_.renderer;
  renderer_.reset();  // its names died with the old context; deleting them does nothing
  renderer_ = std::make_unique<Renderer>(engine_, rs);
  if (renderer_->Init()) return true;
  renderer_.reset();
  return false;
}

// Prepares a frame in a fixed order: time, 3D scale, sizes, events, tilt. Returns false when there
// is nothing to draw with or the player has quit.
bool SdlBackend::BeginFrame(float& seconds) {
  if (!window_ || !renderer_) return false;
  frameStart_ = SDL_GetPerformanceCounter();
  periodMs_ = Ms(lastCounter_, frameStart_);
  // A long stall is cut to maxFrameSeconds, so the game does not leap ahead: with a limit of 0.1,
  // a pause of 2 s counts as 0.1 s. A fixed frame time ignores the clock altogether.
  seconds = settings_.fixedFrameSeconds > 0
                ? settings_.fixedFrameSeconds
                : static_cast<float>(std::min<double>(periodMs_ / 1000.0, settings_.maxFrameSeconds));
  lastCounter_ = frameStart_;
  // The frame before's whole time, the browser's or the window system's part included, sets the 3D scale.
  if (settings_.adaptiveScale && governor_.AfterFrame(periodMs_)) renderer_->SetAdaptiveScale(governor_.scale());

  SDL_GL_GetDrawableSize(window_, &width_, &height_);
  // The hook may replace the size SDL reported. Whatever comes out is raised to at least 1 x 1
  // before it is used.
  if (drawableSize) drawableSize(width_, height_);
  width_ = std::max(width_, 1);
  height_ = std::max(height_, 1);
  engine_.SetScreenSize(width_, height_);
  // Drawn pixels per window point: the device pixel ratio of a browser or a high-density screen.
  int pointsWide = 1, pointsHigh = 1;
  SDL_GetWindowSize(window_, &pointsWide, &pointsHigh);
  // A drawable 2880 pixels wide in a window of 1440 points gives a scale of 2.
  engine_.SetScreenScale(static_cast<float>(width_) / static_cast<float>(std::max(pointsWide, 1)));
  if (safeInsets) {
    ScreenInsets in = safeInsets();
    // The insets come in window points and the engine gets pixels: at a scale of 2, an inset of 44
    // becomes 88.
    float k = engine_.screenScale();
    engine_.SetSafeInsets({in.left * k, in.top * k, in.right * k, in.bottom * k});
  }
  HandleEvents();
  if (quitEvent_) return false;
  UpdateTilt(seconds);
  return true;
}

// The marks taken here end the game's share of the frame and begin the drawing's; Present()
// subtracts them.
void SdlBackend::PlayAudio() {
  tickEnd_ = SDL_GetPerformanceCounter();
  drawCpuStart_ = ThreadCpuMs();
  FeedAudio();
}

void SdlBackend::Draw() {
  renderer_->Render(width_, height_);
  drawEnd_ = SDL_GetPerformanceCounter();
  drawCpuEnd_ = ThreadCpuMs();
  // The frame asked for by --screenshot-after, and any the game asked for, are read before the overlay.
  PlatformRequests& req = engine_.requests();
  // A negative time switches this off, and the flag makes it happen once. The small tolerance
  // accepts a clock that rounding has left just short of the mark.
  if (settings_.screenshotAfter >= 0 && !screenshotTaken_ &&
      engine_.clock().realTime + 1e-9 >= settings_.screenshotAfter) {
    screenshotTaken_ = true;
    req.screenshots.push_back(settings_.screenshotFile);
  }
  if (captureNext_) {
    captureNext_ = false;
    // Runs when the request is answered, not here. A null answer leaves the earlier capture as it
    // was.
    req.captures.push_back([this](std::shared_ptr<const Picture> screen) {
      if (screen) capture_ = screen->rgba;
    });
  }
}

// Reads back what Draw() rendered, so it has to run before Present() draws the overlay and swaps.
// The frame number serves as the picture's version.
std::shared_ptr<const Picture> SdlBackend::ReadScreen() {
  auto screen = std::make_shared<Picture>();
  screen->width = width_;
  screen->height = height_;
  screen->rgba = renderer_->ReadPixels(width_, height_);
  screen->version = engine_.clock().frame;
  return screen;
}

void SdlBackend::SaveScreenshot(const std::string& path, std::shared_ptr<const Picture> screen) {
  screenshots_->Write(path, std::move(screen));
}

bool SdlBackend::Present() {
  if (settings_.showOverlay) renderer_->DrawOverlay(OverlayLines(), width_, height_);
  double gpuWait = -1;
  if (settings_.finishEachFrame || settings_.showOverlay) {
    uint64_t f0 = SDL_GetPerformanceCounter();
    // Blocks until the GPU has finished. Doing this before the swap keeps the GPU's time apart
    // from any wait for vsync.
    glFinish();
    gpuWait = Ms(f0, SDL_GetPerformanceCounter());
  }
  SDL_GL_SwapWindow(window_);
  uint64_t end = SDL_GetPerformanceCounter();
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - settings_.startedAt).count();
    char line[80];
    std::snprintf(line, sizeof line, "First frame shown %.0f ms after the start", ms);
    engine_.log().Debug(line);
  }

  const TickTime& tick = lastTick();
  // Filled by position, so the order must match the fields of the struct. The third value adds the
  // CPU time of drawing to that of the tick.
  times_ = {
      tick.wallMs, Ms(tickEnd_, drawEnd_), tick.cpuMs + (drawCpuEnd_ - drawCpuStart_), Ms(frameStart_, end), periodMs_,
      gpuWait};
  // Start to start: what the player sees, whoever spent it (a browser's compositor, a swap's wait).
  smoothedFrameMs_ = smoothedFrameMs_ <= 0 ? periodMs_ : smoothedFrameMs_ * 0.9 + periodMs_ * 0.1;
  if (screenshotTaken_) {
    // The one frame the run was for: wait for its file, say how it went, and stop.
    screenshots_->WaitIdle();
    // Runs after the wait, so a file that failed has set the exit status before the run ends.
    ReportScreenshots();
    return false;
  }
  ReportScreenshots();
  return true;
}

// Setting the same value again does nothing, so the frames judged so far are kept. A real change
// starts the judging over and hands the renderer the governor's scale after the reset, also when
// switching off, since BeginFrame() no longer updates it then.
void SdlBackend::SetAdaptiveScale(bool on) {
  if (on == settings_.adaptiveScale) return;
  settings_.adaptiveScale = on;
  governor_.Reset();
  if (renderer_) renderer_->SetAdaptiveScale(governor_.scale());
}

}  // namespace engine
