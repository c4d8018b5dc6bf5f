// The game in a phone's browser. The page turns the address's parameters into the command line, keeps the
// save folder in IndexedDB and fetches the fonts before main() runs; the browser owns the loop, so every
// frame (the scripted player's included) is one call from requestAnimationFrame.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "apps/app.h"
#include "apps/game_state.h"
#include "apps/quality.h"
#include "platform/backends/sdl/sdl_backend.h"
#include "platform/backends/web/web_platform.h"

namespace {

struct Session {
  std::unique_ptr<app::Game> game;
  std::unique_ptr<engine::SdlBackend> backend;
  std::unique_ptr<app::AutoplayRun> autoplay;
  std::unique_ptr<app::QualityKeeper> quality;
  std::unique_ptr<app::RendererSpeedKeeper> speed;  // canvas sizing
  app::Options options;
  /// The start's step that the next browser frame runs (StartStep); Running once the game's frames run.
  enum class Step { Sdl, Window, Context, Scene, Renderer, Starts, Pictures, Devices, Sound, Running } step = Step::Sdl;
  /// Browser frames spent waiting on the renderer's shaders (given up on after a while: read regardless).
  int shaderWaits = 0;
  bool drewFirstFrame = false;
  /// The browser took the drawing context away: no frames until it gives it back.
  bool contextLost = false;
  /// Frames still to run after the loss, so that the game hears the lost focus and pauses.
  int framesWhileLost = 0;
  /// The sound device was asked for (once: a browser without one is said once).
  bool soundAsked = false;
};

Session* session = nullptr;

/// Browser frames the start waits at most for the renderer's shaders before it reads them anyway.
constexpr int kShaderWaitFrames = 60;
/// The renderer's programs waited for in one browser frame once the driver is through with its queue.
constexpr int kProgramsAFrame = 3;
/// The time one browser frame of the start spends making and uploading the menu's pictures and meshes.
constexpr double kPicturesMsAFrame = 3;

void Stop(int status) {
  emscripten_cancel_main_loop();
  std::printf("kalo: stopped with status %d\n", status);
  std::fflush(stdout);
}

// A mark in the browser's performance timeline at each step of the start (seen in its traces).
// clang-format off
EM_JS(void, kalo_mark, (const char* name), {
  if (typeof performance !== "undefined" && performance.mark) performance.mark("kalo " + UTF8ToString(name));
});
// Whether the player has touched, clicked or typed on the page yet: only then may its sound start.
EM_JS(int, kalo_page_activated, (), {
  return (typeof navigator !== "undefined" && navigator.userActivation && navigator.userActivation.hasBeenActive) ? 1 : 0;
});
// clang-format on

void MarkStart(const char* step) { kalo_mark(step); }

void OpenSound();
bool StartSdl();
bool OpenWindow();
bool OpenContext();
void WatchFrames();
bool FinishRenderer();
bool OpenDevices();

/// The start runs a step a browser frame, so that no task holds the page up for long (the browser paints
/// the loading screen and answers in between): main() starts the game; then SDL; the window; the drawing
/// context, with the renderer's shaders asked for; the menu's scene, while the shaders are built elsewhere;
/// the shaders read once built; the scene's starts; the menu's pictures and meshes uploaded, a few a frame; the sensors
/// and the gamepad; the sound; then the game's frames. False while starting.
bool StartStep() {
  Session& s = *session;
  using Step = Session::Step;
  static const char* const kStepNames[] = {"sdl",    "window",   "context", "scene", "renderer",
                                           "starts", "pictures", "devices", "sound", "running"};
  MarkStart(kStepNames[static_cast<int>(s.step)]);
  bool ok = true;
  switch (s.step) {
    case Step::Sdl:
      ok = StartSdl();
      s.step = Step::Window;
      break;
    case Step::Window:
      ok = OpenWindow();
      s.step = Step::Context;
      break;
    case Step::Context:
      ok = OpenContext();
      s.step = Step::Scene;
      break;
    case Step::Scene: {
      engine::Engine& e = *s.game->engine;
      if (e.sceneCount() > 0) e.LoadScene(0);
      WatchFrames();
      s.step = Step::Renderer;
      break;
    }
    case Step::Renderer:
      if (!s.backend->RendererStarted() && ++s.shaderWaits < kShaderWaitFrames) return false;
      // A driver may link only when asked: a few programs a frame.
      if (!s.backend->renderer().WaitForStarted(kProgramsAFrame)) return false;
      ok = FinishRenderer();
      s.step = Step::Starts;
      break;
    case Step::Starts:
      // The scene's starts (the showroom's cars built among them), which would otherwise be the first frame's.
      s.game->engine->RunStartsNow();
      s.step = Step::Pictures;
      break;
    case Step::Pictures:
      // What the first frame draws, made a few at a time rather than all in that frame.
      if (!s.backend->renderer().PrepareScene(kPicturesMsAFrame)) return false;
      s.step = Step::Devices;
      break;
    case Step::Devices:
      ok = OpenDevices();
      s.step = Step::Sound;
      break;
    case Step::Sound:
      // The browser's audio context is a long call, and it could not play before the player's first tap
      // anyway: it is made in that tap (kalo_open_sound, from the page), or here if a tap came already.
      if (kalo_page_activated()) OpenSound();
      s.step = Step::Running;
      break;
    case Step::Running:
      return true;
  }
  if (!ok) {
    emscripten_cancel_main_loop();
    engine::web::ReportStartFailed();
    return false;
  }
  engine::web::ReportStartProgress(static_cast<double>(s.step) / static_cast<double>(Step::Running));
  return false;
}

void Frame() {
  Session& s = *session;
  if (s.step != Session::Step::Running && !StartStep()) return;
  if (s.contextLost) {
    // Drawing into a lost context does nothing; the game runs only the frame that hears the pause.
    if (s.framesWhileLost <= 0) return;
    --s.framesWhileLost;
  }
  if (!s.drewFirstFrame) MarkStart("first frame");
  bool going = s.backend->Frame();
  if (!s.drewFirstFrame) {
    s.drewFirstFrame = true;
    engine::web::ReportFirstFrame();
  }
  if (s.autoplay && s.autoplay->done()) {
    // The career is over; the game goes on for whoever holds the phone.
    s.autoplay->Finish();
    s.autoplay.reset();
  }
  if (!going) {
    // --frames or --seconds ended the run: a career still going is cut where it stands, as on the desktop.
    int status = s.backend->exitStatus();
    if (s.autoplay) {
      status = s.autoplay->Finish();
      s.autoplay.reset();
    }
    Stop(status);
  }
}

std::unique_ptr<engine::SettingsStore> OpenBrowserStore(const std::string& dir, engine::Log& log) {
  std::string why;
  if (!engine::web::StorageAvailable(&why)) {
    log.Error("Progress will not be kept: this browser gives the game no storage (" + why + ")");
    return std::make_unique<engine::MemorySettingsStore>(&log);
  }
  // One file, flushed to the browser's storage after every save that landed.
  engine::SqliteSettingsOptions so;
  so.journal = engine::SqliteJournal::Delete;
  so.afterDurableWrite = [&log] { engine::web::FlushSaves(log); };
  return engine::web::WatchedByThePage(engine::OpenSqliteSettings(dir + "/settings.db", log, so));
}

// ---- The canvas's pixels per CSS pixel, chosen by engine::CanvasPixelRatio rather than taken from the
// device, and the 3D scale beneath it (SdlBackend's adaptive scale).
// clang-format off
EM_JS(char*, kalo_renderer_name, (), {
  var gl = Module.ctx || (typeof GLctx !== "undefined" ? GLctx : null);
  var name = "";
  if (gl) {
    var info = gl.getExtension("WEBGL_debug_renderer_info");
    name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || "");
  }
  var size = lengthBytesUTF8(name) + 1;
  var out = _malloc(size);
  stringToUTF8(name, out, size);
  return out;
});
// clang-format on

std::string RendererName() {
  char* text = kalo_renderer_name();
  std::string name = text;
  std::free(text);
  return name;
}

/// Sizes the canvas's drawing buffer to its CSS size at the chosen ratio (only when that changed: a new
/// size clears the canvas) and leaves that size in width and height.
void FitCanvas(int& width, int& height) {
  double cssW = 0, cssH = 0;
  if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS || cssW <= 0 || cssH <= 0)
    return;
  engine::CanvasFacts facts{engine::web::PixelRatio(), cssW, cssH,
                            session->speed ? session->speed->current() : engine::RendererSpeed::Normal};
  double ratio = engine::CanvasPixelRatio(facts);
  int w = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
  int h = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
  int nowW = 0, nowH = 0;
  emscripten_get_canvas_element_size("#canvas", &nowW, &nowH);
  if (nowW != w || nowH != h) emscripten_set_canvas_element_size("#canvas", w, h);
  width = w;
  height = h;
}

app::RenderFacts RenderFactsNow() {
  engine::SdlBackend& b = *session->backend;
  const engine::RenderStats& s = b.renderer().stats();
  app::RenderFacts r;
  r.pixelRatio = session->game->engine->screenScale();
  r.deviceRatio = engine::web::PixelRatio();
  r.canvasWidth = b.width();
  r.canvasHeight = b.height();
  r.sceneWidth = s.sceneWidth;
  r.sceneHeight = s.sceneHeight;
  r.scale = b.renderer().adaptiveScale();
  r.frameMs = b.smoothedFrameMs();
  r.gameMs = b.times().frameMs;
  r.preset = b.renderer().settings().preset;
  r.rendererSpeed = session->speed && session->speed->current() == engine::RendererSpeed::Slow ? "slow" : "normal";
  r.drawCalls = s.drawCalls;
  r.triangles = s.triangles;
  r.frames = session->game->engine->clock().frame;
  return r;
}
// ---- (end of the canvas's sizing)

}  // namespace

extern "C" {

/// The page's report of a lost drawing context: the race pauses, drawing stops.
EMSCRIPTEN_KEEPALIVE void kalo_context_lost() {
  if (!session || !session->backend || session->contextLost) return;
  session->contextLost = true;
  session->framesWhileLost = 1;
  session->game->engine->log().Info("The drawing context was lost; the game waits for it to come back");
  engine::SdlBackend::PushFocus(false);
}

/// The context is back, empty: a new renderer uploads everything again.
EMSCRIPTEN_KEEPALIVE void kalo_context_restored() {
  if (!session || !session->backend || !session->contextLost) return;
  engine::Log& log = session->game->engine->log();
  if (!session->backend->RecreateRenderer()) {
    log.Error("The drawing context came back, but the renderer cannot start on it");
    return;
  }
  session->contextLost = false;
  engine::SdlBackend::PushFocus(true);
  log.Info("The drawing context is back; everything is drawn again");
}

/// The page's report of the player's tap, click or key, inside its handler: the browser lets an audio context
/// made there start at once. False while the game's start has not reached its sound (it then opens the
/// device itself).
EMSCRIPTEN_KEEPALIVE int kalo_open_sound() {
  OpenSound();
  return session && session->backend && session->backend->audioOpen() ? 1 : 0;
}

}  // extern "C"

namespace {

/// The backend, made with the run's window settings, and SDL started.
bool StartSdl() {
  engine::Engine& e = *session->game->engine;
  const app::Options& options = session->options;
  engine::WindowSettings ws;
  // The canvas fills the page; SDL follows its CSS size at the device pixel ratio.
  ws.width = options.windowWidth;
  ws.height = options.windowHeight;
  if (options.frames) ws.limits.frames = *options.frames;
  if (options.seconds) ws.limits.gameSeconds = *options.seconds;
  // The picture's quality: the address's, else the stored choice, else low. A phone's first frames are the
  // menu's, which cost far less than a race, so they cannot tell how much a race may ask; the player raises
  // the quality in the settings panel.
  std::string quality = options.quality;
  if (quality.empty() && !e.settings().HasKey(app::kQualityKey)) quality = "low";
  session->quality = std::make_unique<app::QualityKeeper>(e, quality);
  ws.renderer = engine::WithQuality(ws.renderer, session->quality->current());
  ws.finishEachFrame = session->quality->measuring();
  ws.adaptiveScale = !session->quality->measuring();  // canvas sizing
  session->backend = std::make_unique<engine::SdlBackend>(e, ws);
  session->backend->motionSensor = engine::web::ReadTilt;
  session->backend->safeInsets = engine::web::SafeInsets;
  if (session->backend->StartSdl() != engine::OpenResult::Opened) {
    std::fprintf(stderr, "kalo: %s\n", session->backend->problem().c_str());
    return false;
  }
  return true;
}

bool OpenWindow() {
  if (session->backend->OpenWindow() == engine::OpenResult::Opened) return true;
  std::fprintf(stderr, "kalo: %s\n", session->backend->problem().c_str());
  return false;
}

/// The drawing context, and the renderer's shaders asked for.
bool OpenContext() {
  if (session->backend->OpenContext() != engine::OpenResult::Opened) {
    std::fprintf(stderr, "kalo: %s\n", session->backend->problem().c_str());
    return false;
  }
  session->backend->StartRenderer();
  return true;
}

/// What the page does after each of the game's frames: the quality's measurement, the canvas's sizing,
/// the sound's state.
void WatchFrames() {
  session->game->engine->AddFrameListener([] {
    engine::SdlBackend& backend = *session->backend;
    app::QualityKeeper& quality = *session->quality;
    const engine::FrameTimes& t = backend.times();
    bool wasMeasuring = quality.measuring();
    auto change = quality.AfterFrame(t.tickMs + t.submitMs + std::max(0.0, t.gpuWaitMs));
    if (wasMeasuring && !quality.measuring()) {
      backend.SetFinishEachFrame(false);
      backend.SetAdaptiveScale(true);  // canvas sizing
    }
    if (change) backend.renderer().SetSettings(engine::WithQuality(backend.renderer().settings(), *change));
    if (session->speed) session->speed->AfterFrame(t.periodMs);  // canvas sizing
    session->game->engine->audio().blocked = engine::web::SoundBlocked();
  });
}

/// The sound device (the browser's audio context), asked for once the start has reached its sound.
void OpenSound() {
  if (!session || !session->backend || session->soundAsked || session->step < Session::Step::Sound) return;
  session->soundAsked = true;
  session->backend->OpenAudio();
}

bool FinishRenderer() {
  if (session->backend->FinishRenderer() == engine::OpenResult::Opened) return true;
  std::fprintf(stderr, "kalo: %s\n", session->backend->problem().c_str());
  return false;
}

/// The sensors and the gamepad; the scripted player; the state the page's tools read.
bool OpenDevices() {
  engine::Engine& e = *session->game->engine;
  session->backend->OpenDevices();
  session->speed = std::make_unique<app::RendererSpeedKeeper>(e, RendererName());  // canvas sizing
  session->backend->drawableSize = FitCanvas;                                      // canvas sizing
  if (!session->options.autoplay.empty()) {
    session->autoplay = app::AutoplayRun::Start(*session->game);
    if (!session->autoplay) return false;
    // The scripted player's input goes in after the page's own (touch, tilt), just before the tick.
    session->backend->beforeTick = [](engine::Engine&) {
      if (session->autoplay && !session->autoplay->done()) session->autoplay->BeforeFrame();
    };
  }
  engine::web::PublishState([] { return app::GameStateJson(*session->game->engine, RenderFactsNow()); });
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  MarkStart("main");
  std::vector<std::string> args(argv + 1, argv + argc);
  app::ParseResult parsed = app::ParseOptions(args);
  if (!parsed.ok()) {
    std::fprintf(stderr, "kalo: %s\n", parsed.error.c_str());
    engine::web::ReportStartFailed();
    return 2;
  }
  app::Options options = parsed.options;
  options.headless = false;
  options.dataDir = engine::web::kSaveFolder;

  app::StartHooks hooks;
  hooks.logFile = false;         // the browser's console has the log
  hooks.lockDataFolder = false;  // the page keeps a second tab away
  hooks.openStore = OpenBrowserStore;
  hooks.installServices = engine::web::InstallWebServices;
  hooks.loadFirstScene = false;  // a step of the start of its own (StartStep)

  session = new Session();  // lives as long as the page
  app::StartRefusal refusal;
  session->game = app::StartGame(options, &refusal, hooks);
  if (!session->game) {
    std::fprintf(stderr, "kalo: %s\n", refusal.message.c_str());
    engine::web::ReportStartFailed();
    return refusal.status;
  }
  session->options = options;
  emscripten_set_main_loop(Frame, 0, 1);
  return 0;
}
