/*
 * Runs the SDL backend on an offscreen window and checks what its frames do to the engine's input,
 * audio, renderer and log. A fixture test first calls Start, which opens the window, builds the
 * shared test scene and attaches a probe component. It then pushes SDL events or changes engine
 * state and calls Frame, since neither shows any effect until a frame has run. Results are read
 * from the engine, the scene's click counter, the probe, the overlay text or the drawn pixels.
 * Where no GL ES context can be made the tests skip instead of failing. The last test builds its
 * own engine and backend, because it checks Run, which drives the frames itself.
 */
#include "platform/backends/sdl/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/render/quality.h"
#include "tests/platform/backends/sdl/offscreen_window.h"
#include "tests/platform/render/render_scene.h"
#include "tests/testing/sdl_events.h"

// Memory the system's GL and audio drivers keep until the process ends is theirs, not the game's.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its exact C name, so it must keep C linkage and stay outside
  // the anonymous namespace. The text is one rule per line, and a rule hides a leak when its
  // pattern occurs in a frame of the allocation's stack.
  return "leak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libEGL_mesa.so\nleak:libglapi.so\n"
         "leak:libasound.so\nleak:libdbus-1.so\nleak:libX11.so\n";
}

namespace {

using kalo::testing::CurrentWindowId;
using kalo::testing::PushKey;
using kalo::testing::PushMouseButton;
using render_test::OffscreenWindow;

/// Records what the game saw of the input in each frame.
class InputProbe : public engine::Component {
 public:
  // Counts frames, not events: a focus loss reported again in a later frame would push this past
  // 1.
  int focusLost = 0;
  float tilt = 0;
  void OnFrame() override {
    // Focus loss reaches components as the release of a key named "focus_lost".
    if (engine().input().KeyReleased("focus_lost")) ++focusLost;
    // Copied inside the frame hook, so after Frame() it holds what components saw during that
    // frame.
    tilt = engine().input().acceleration.x;
  }
};

class SdlBackendTest : public ::testing::Test {
 protected:
  // Must succeed before a test touches window.backend or probe, which is null until then. False
  // means the window could not be opened, and the test then skips.
  bool Start(const char* audioDriver = "dummy") {
    if (!window.Open(e, 540, 960, audioDriver)) return false;
    render_test::BuildTestScene(e, scene);
    probe = &e.CreateObject("Probe").AddComponent<InputProbe>();
    return true;
  }
  /// Window coordinates (y from the top) of a widget's centre.
  SDL_Point CentreOf(engine::Object& o) {
    // ScreenRect counts y from the bottom and SDL from the top, hence the flip: in a 960 high
    // window a centre at y 200 becomes 760. The casts drop fractions, so the point can be almost a
    // pixel off.
    engine::Rect r = e.widgets().ScreenRect(o);
    return {static_cast<int>(r.Center().x), window.backend->height() - static_cast<int>(r.Center().y)};
  }
  // The default finger id serves tests with a single finger; pass another id to get a second,
  // independent one. The touch id is an ordinary one, so the backend does not take the event for
  // SDL's copy of a mouse click.
  void PushFinger(Uint32 type, SDL_Point at, SDL_FingerID finger = 7) {
    SDL_Event ev{};
    ev.type = type;
    ev.tfinger.touchId = 1;
    ev.tfinger.fingerId = finger;
    // SDL gives touch positions as fractions of the window: x 270 of 540 is 0.5. Without the cast
    // the integer division would give 0 for points inside the window.
    ev.tfinger.x = static_cast<float>(at.x) / window.backend->width();
    ev.tfinger.y = static_cast<float>(at.y) / window.backend->height();
    SDL_PushEvent(&ev);
  }
  // Declared before window, so it is destroyed after it: the window was opened on this engine and
  // has to go first.
  engine::Engine e;
  OffscreenWindow window;
  render_test::TestScene scene;
  InputProbe* probe = nullptr;
};

TEST_F(SdlBackendTest, ClickOnAButtonClicksItAndHoldingItDarkensIt) {
  if (!Start()) GTEST_SKIP() << "no GL ES context here";
  window.Shoot();
  SDL_Point c = CentreOf(*scene.button);
  render_test::Pixel up = window.Mean(c.x, c.y);

  PushMouseButton(SDL_MOUSEBUTTONDOWN, c);
  // The press is still waiting in SDL's queue; taking this picture runs the frame that handles it,
  // so no separate Frame() is needed.
  window.Shoot();
  render_test::Pixel held = window.Mean(c.x, c.y);
  EXPECT_TRUE(e.input().pointerHeld);
  // The click belongs to the release, so a button that is merely held has not been clicked.
  EXPECT_EQ(scene.clicks, 0);
  EXPECT_LT(held.r, up.r - 20) << "a held button looks pressed";

  PushMouseButton(SDL_MOUSEBUTTONUP, c);
  window.backend->Frame();
  EXPECT_EQ(scene.clicks, 1);
  EXPECT_FALSE(e.input().pointerHeld);

  // A click beside the button does nothing.
  SDL_Point beside{c.x, c.y + 200};
  PushMouseButton(SDL_MOUSEBUTTONDOWN, beside);
  PushMouseButton(SDL_MOUSEBUTTONUP, beside);
  window.backend->Frame();
  EXPECT_EQ(scene.clicks, 1);
}

TEST_F(SdlBackendTest, EachFingerIsItsOwnPointer) {
  if (!Start()) GTEST_SKIP() << "no GL ES context here";
  SDL_Point c = CentreOf(*scene.button);
  PushFinger(SDL_FINGERDOWN, {10, 10}, 3);  // a thumb held on the screen
  window.backend->Frame();
  // Down and up are both queued before one frame, so a tap shorter than a frame must still click.
  PushFinger(SDL_FINGERDOWN, c, 4);  // the other taps the button
  PushFinger(SDL_FINGERUP, c, 4);
  window.backend->Frame();
  EXPECT_EQ(scene.clicks, 1);
  // An assertion that ends the test, because the next line indexes the list.
  ASSERT_EQ(e.input().pointers.size(), 1u) << "the held thumb stays";
  EXPECT_TRUE(e.input().pointers[0].held);
  PushFinger(SDL_FINGERUP, {10, 10}, 3);
  window.backend->Frame();
  EXPECT_EQ(scene.clicks, 1);
  window.backend->Frame();
  EXPECT_TRUE(e.input().pointers.empty());
}

TEST_F(SdlBackendTest, TouchClicksOnceAndTheEventsSynthesisedFromTouchOrMouseAreIgnored) {
  if (!Start()) GTEST_SKIP() << "no GL ES context here";
  SDL_Point c = CentreOf(*scene.button);
  PushFinger(SDL_FINGERDOWN, c);
  window.backend->Frame();
  EXPECT_TRUE(e.input().pointerHeld);
  // Pixels from the bottom-left, as the game counts them.
  engine::Rect r = e.widgets().ScreenRect(*scene.button);
  // The tolerance covers the fraction CentreOf drops and the trip through window fractions.
  EXPECT_NEAR(e.input().pointerPosition.x, r.Center().x, 1.5f);
  EXPECT_NEAR(e.input().pointerPosition.y, r.Center().y, 1.5f);

  // A second finger is a pointer of its own: it does not take over the first.
  PushFinger(SDL_FINGERDOWN, {10, 10}, 8);
  PushFinger(SDL_FINGERUP, {10, 10}, 8);
  window.backend->Frame();
  EXPECT_TRUE(e.input().pointerHeld);

  PushFinger(SDL_FINGERUP, c);
  window.backend->Frame();
  EXPECT_EQ(scene.clicks, 1);
  EXPECT_FALSE(e.input().pointerHeld);

  // SDL's mouse copy of that tap arrives later: it must not click again.
  PushMouseButton(SDL_MOUSEBUTTONDOWN, c, SDL_TOUCH_MOUSEID);
  PushMouseButton(SDL_MOUSEBUTTONUP, c, SDL_TOUCH_MOUSEID);
  window.backend->Frame();
  EXPECT_EQ(scene.clicks, 1);

  // Nor does the touch copy of a real mouse click.
  PushMouseButton(SDL_MOUSEBUTTONDOWN, c);
  PushMouseButton(SDL_MOUSEBUTTONUP, c);
  window.backend->Frame();
  EXPECT_EQ(scene.clicks, 2);
  // Built by hand because PushFinger fixes the touch id, and SDL_MOUSE_TOUCHID is what marks a
  // touch event made from the mouse.
  SDL_Event ev{};
  ev.type = SDL_FINGERDOWN;
  ev.tfinger.touchId = SDL_MOUSE_TOUCHID;
  ev.tfinger.x = static_cast<float>(c.x) / window.backend->width();
  ev.tfinger.y = static_cast<float>(c.y) / window.backend->height();
  SDL_PushEvent(&ev);
  // SDL_PushEvent copies the event into the queue, so the same variable can be changed and pushed
  // again.
  ev.type = SDL_FINGERUP;
  SDL_PushEvent(&ev);
  window.backend->Frame();
  EXPECT_EQ(scene.clicks, 2);
}

TEST_F(SdlBackendTest, KeysEaseTheTiltTowardFullLockAndBack) {
  if (!Start()) GTEST_SKIP() << "no GL ES context here";
  PushKey(SDL_KEYDOWN, SDLK_RIGHT);
  window.backend->Frame();
  float early = probe->tilt;
  EXPECT_GT(early, 0.0f);
  EXPECT_LT(early, 0.2f);  // eases, does not jump
  for (int i = 0; i < 40; ++i) window.backend->Frame();
  // Exact equality on purpose: the easing has to arrive at full lock, not just come near it.
  EXPECT_FLOAT_EQ(probe->tilt, 1.0f);

  PushKey(SDL_KEYUP, SDLK_RIGHT);
  PushKey(SDL_KEYDOWN, SDLK_a);
  // Twice the 40 frames used above, because the tilt has to travel from 1 to -1 and not just from
  // 0 to 1.
  for (int i = 0; i < 80; ++i) window.backend->Frame();
  EXPECT_FLOAT_EQ(probe->tilt, -1.0f);
  PushKey(SDL_KEYUP, SDLK_a);
  for (int i = 0; i < 40; ++i) window.backend->Frame();
  EXPECT_FLOAT_EQ(probe->tilt, 0.0f);
}

TEST_F(SdlBackendTest, AGamepadsLeftStickTiltsAndItsStartButtonIsEscape) {
  // SDL keeps gamepads quiet while no window has the focus, and an offscreen window never has it.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  bool started = Start();
  // SDL reads this setting from the environment, so it has to be in place while Start runs. It is
  // removed before the skip below can return, or later tests in this process would inherit it.
  unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
  if (!started) GTEST_SKIP() << "no GL ES context here";
  // Declares the full set of controller axes and buttons, so the SDL_CONTROLLER constants can
  // serve directly as indices below. A negative result means the device could not be made.
  int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
  if (device < 0) GTEST_SKIP() << "no virtual gamepads: " << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(device);
  ASSERT_NE(pad, nullptr);
  window.backend->Frame();  // the backend takes the new pad
  // The axis runs from -32768 to 32767, so -16384 is half way left and should read as -0.5. SDL
  // applies a virtual value at its next joystick update, not in this call.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -16384);
  window.backend->Frame();
  window.backend->Frame();
  EXPECT_NEAR(probe->tilt, -0.5f, 0.01f);
  // Inside the dead zone the stick counts as centred and the tilt eases back.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 1000);
  // 1000 is about 3% of the stick's travel. Passed on as it is, it would leave the tilt near 0.03,
  // so the exact zero shows that the dead zone swallows it.
  for (int i = 0; i < 30; ++i) window.backend->Frame();
  EXPECT_FLOAT_EQ(probe->tilt, 0.0f);

  struct Escapes : engine::Component {
    int count = 0;
    // The bool adds 1 in each frame that reports the release, so a release reported twice would
    // count twice.
    void OnFrame() override { count += engine().input().KeyReleased("escape"); }
  };
  auto& escapes = e.CreateObject("Escapes").AddComponent<Escapes>();
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
  window.backend->Frame();
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, SDL_RELEASED);
  window.backend->Frame();
  // One frame more than the release needs, to show that it is not reported again.
  window.backend->Frame();
  EXPECT_EQ(escapes.count, 1);
  // The test's own handle is closed before the device behind it is taken away.
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(device);
}

TEST_F(SdlBackendTest, KeysArriveByLowerCaseNameAndF3ShowsTheOverlay) {
  if (!Start()) GTEST_SKIP() << "no GL ES context here";
  struct Seen : engine::Component {
    std::set<std::string, std::less<>> keys;
    void OnFrame() override {
      // Gathered during the frame, because the test looks only after Frame() has returned.
      for (auto& k : engine().input().keysReleased) keys.insert(k);
    }
  };
  auto& seen = e.CreateObject("Keys").AddComponent<Seen>();
  for (SDL_Keycode k : {SDLK_n, SDLK_ESCAPE, SDLK_F3}) {
    PushKey(SDL_KEYDOWN, k);
    PushKey(SDL_KEYUP, k);
  }
  window.backend->Frame();
  EXPECT_TRUE(seen.keys.count("n"));
  EXPECT_TRUE(seen.keys.count("escape"));
  EXPECT_TRUE(seen.keys.count("f3"));
  EXPECT_TRUE(window.backend->overlayShown());
}

TEST_F(SdlBackendTest, TheOverlayReadsOutTimesDrawsPresetAndRenderScale) {
  if (!Start()) GTEST_SKIP() << "no GL ES context here";
  // Joins the lines so the searches do not depend on which line holds a text. It reads the overlay
  // anew on each call, so two calls can differ once a frame has run between them.
  auto joined = [&] {
    std::string all;
    for (auto& l : window.backend->OverlayLines()) all += l + "\n";
    return all;
  };
  window.backend->Frame();
  EXPECT_NE(joined().find("GPU n/a"), std::string::npos) << "nothing waited for the GPU: " << joined();
  EXPECT_NE(joined().find("Quality custom  render scale 1.00 (3D 540 x 960 of 540 x 960)"), std::string::npos)
      << joined();
  window.backend->renderer().SetSettings(
      engine::WithQuality(window.backend->renderer().settings(), engine::Quality::Low));
  window.backend->SetOverlayShown(true);
  window.backend->Frame();
  window.backend->Frame();
  std::string text = joined();
  // Two thirds of 540 x 960 is exactly 360 x 640. The 0.67 is that scale rounded for display;
  // taken literally it would give a width of 361.8.
  EXPECT_NE(text.find("Quality low  render scale 0.67 (3D 360 x 640 of 540 x 960)"), std::string::npos) << text;
  EXPECT_NE(text.find("ms waited"), std::string::npos) << "the overlay waits for the GPU to time it: " << text;
  EXPECT_GE(window.backend->times().gpuWaitMs, 0);
  // No frame runs between taking the text and reading these counters, so both describe the same
  // frame.
  const engine::RenderStats& s = window.backend->renderer().stats();
  EXPECT_NE(text.find("Draw calls " + std::to_string(s.drawCalls) + "  triangles " + std::to_string(s.triangles)),
            std::string::npos)
      << text;
}

TEST_F(SdlBackendTest, SlowFramesLowerTheAdaptiveScaleAndThePlatformMaySizeTheDrawingBuffer) {
  if (!Start()) GTEST_SKIP() << "no GL ES context here";
  render_test::TestScene scene;
  render_test::BuildTestScene(e, scene);
  window.backend->Frame();
  // Index 4 is the line with the pixel ratio and the adaptive scale; a line added above it in the
  // overlay would shift it.
  EXPECT_NE(window.backend->OverlayLines()[4].find("adaptive 3D scale off"), std::string::npos);
  // Frames of 60 ms: within a second the 3D scene is drawn smaller, the widgets still at full size.
  window.backend->SetAdaptiveScale(true);
  // Real waiting time: 20 frames of at least 60 ms make 1.2 s or more, enough for the scale to
  // react.
  window.backend->beforeTick = [](engine::Engine&) { SDL_Delay(60); };
  for (int i = 0; i < 20; ++i) window.backend->Frame();
  const engine::RenderStats& s = window.backend->renderer().stats();
  EXPECT_LT(window.backend->renderer().adaptiveScale(), 1);
  EXPECT_LT(s.sceneWidth, window.backend->width());
  std::string line = window.backend->OverlayLines()[4];
  // Stops after "0." because the scale reached depends on the machine's timing; the match asks
  // just for a value below 1.
  EXPECT_NE(line.find("Pixel ratio 1.00  adaptive 3D scale 0."), std::string::npos) << line;
  // Off again: the preset's own size.
  window.backend->SetAdaptiveScale(false);
  // Without this the frames would stay slow for the rest of the test.
  window.backend->beforeTick = nullptr;
  window.backend->Frame();
  EXPECT_EQ(window.backend->renderer().stats().sceneWidth, window.backend->width());

  // A browser sizes its canvas itself: the game draws at that size and its pixels per window point follow.
  window.backend->drawableSize = [](int& w, int& h) { w /= 2, h /= 2; };
  // The hook receives the size by reference and halves it: 540 becomes 270, which leaves 0.5
  // pixels per window point.
  window.backend->Frame();
  EXPECT_EQ(window.backend->width(), 270);
  EXPECT_EQ(e.screenWidth(), 270);
  EXPECT_FLOAT_EQ(e.screenScale(), 0.5f);
}

TEST_F(SdlBackendTest, LosingFocusMutesAndTellsTheGameOnce) {
  if (!Start()) GTEST_SKIP() << "no GL ES context here";
  window.backend->Frame();
  ASSERT_FALSE(e.audio().muted);
  // The button is held when the focus goes, so ending that press could be mistaken for a click.
  PushMouseButton(SDL_MOUSEBUTTONDOWN, CentreOf(*scene.button));
  window.backend->Frame();

  SDL_Event ev{};
  ev.type = SDL_WINDOWEVENT;
  ev.window.windowID = CurrentWindowId();
  ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&ev);
  window.backend->Frame();
  // A second frame with no new event, to catch a focus loss told twice.
  window.backend->Frame();
  EXPECT_EQ(probe->focusLost, 1);
  EXPECT_TRUE(e.audio().muted);
  EXPECT_FALSE(e.input().pointerHeld);
  EXPECT_EQ(scene.clicks, 0) << "letting go on focus loss is not a click";

  ev.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&ev);
  window.backend->Frame();
  EXPECT_FALSE(e.audio().muted);
}

TEST_F(SdlBackendTest, ANewRendererUploadsEverythingAgainAndDrawsTheSameFrame) {
  // What a browser's lost and restored context asks for: nothing the old renderer uploaded is kept.
  if (!Start()) GTEST_SKIP() << "no GL ES context here";
  // This picture is dropped: the one to compare against comes from a scene that has already been
  // through its starts and first uploads.
  window.Shoot();
  std::vector<uint8_t> before = window.Shoot();
  // A copy rather than a reference, since the renderer it comes from is about to be replaced.
  engine::RendererSettings settings = window.backend->renderer().settings();
  ASSERT_TRUE(window.backend->RecreateRenderer());
  EXPECT_EQ(window.backend->renderer().settings().shadowMapSize, settings.shadowMapSize) << "settings carry over";
  std::vector<uint8_t> after = window.Shoot();
  ASSERT_EQ(after.size(), before.size());
  // Compared byte for byte, so the test scene must look the same from one frame to the next;
  // anything animated in it would break this.
  EXPECT_TRUE(after == before) << "the frame after the new renderer differs";
}

TEST_F(SdlBackendTest, AMissingAudioDeviceLeavesTheGameRunningSilently) {
  // Attached before Start, because the message about the missing device is logged while the window
  // opens.
  engine::LogCapture log(e.log());
  if (!Start("no-such-audio-driver")) GTEST_SKIP() << "no GL ES context here";
  EXPECT_FALSE(window.backend->audioOpen());
  EXPECT_TRUE(e.audio().muted);
  EXPECT_EQ(log.CountContaining("No audio device"), 1);

  e.resources().RegisterClip("Sfx/Beep", [] {
    engine::SoundClip c;
    c.samples.assign(2205, 0.5f);
    return c;
  });
  engine::Object& car = *scene.cars[0];
  auto& engineSound = car.AddComponent<engine::AudioSource>();
  engineSound.clip = "Sfx/Beep";
  engineSound.loop = engineSound.playing = true;
  uint64_t before = e.clock().frame;
  for (int i = 0; i < 10; ++i) {
    engineSound.PlayOneShot("Sfx/Beep");
    EXPECT_TRUE(window.backend->Frame());
  }
  EXPECT_EQ(e.clock().frame, before + 10);
  // Still one message after ten frames with sounds asked for, so the log does not fill up.
  EXPECT_EQ(log.CountContaining("No audio device"), 1);
  EXPECT_EQ(e.audio().Drain().size(), 0u) << "one-shots are drained even without a device";
}

TEST_F(SdlBackendTest, WithADeviceOneShotsAndLoopsReachTheMixer) {
  if (!Start("dummy")) GTEST_SKIP() << "no GL ES context here";
  if (!window.backend->audioOpen()) GTEST_SKIP() << "SDL's dummy audio driver is missing";
  e.resources().RegisterClip("Sfx/Long", [] {
    engine::SoundClip c;
    // Long on purpose: the counts below hold only while the one-shots have not run out.
    c.samples.assign(22050 * 5, 0.1f);
    return c;
  });
  auto& src = scene.cars[0]->AddComponent<engine::AudioSource>();
  src.clip = "Sfx/Long";
  src.loop = src.playing = true;
  src.PlayOneShot("Sfx/Long");
  window.backend->Frame();
  EXPECT_EQ(window.backend->mixer().loopCount(), 1);
  EXPECT_GE(window.backend->mixer().oneShotCount(), 1);

  // Stopping a source cuts its one-shots too, not only its loop; another source's sound plays on.
  auto& other = e.CreateObject("Other").AddComponent<engine::AudioSource>();
  other.PlayOneShot("Sfx/Long");
  window.backend->Frame();
  // Includes the one-shots of both sources. Stopping src must lower it by exactly one, for
  // instance from 2 to 1, which shows that the other source's sound was left alone.
  int sounding = window.backend->mixer().oneShotCount();
  src.Stop();
  window.backend->Frame();
  EXPECT_EQ(window.backend->mixer().oneShotCount(), sounding - 1);
  EXPECT_EQ(window.backend->mixer().loopCount(), 0);
  // Starts the loop again so that the paused part below has one to take away.
  src.loop = src.playing = true;
  window.backend->Frame();

  // The game's sound switch pauses everything.
  e.audio().paused = true;
  window.backend->Frame();
  EXPECT_TRUE(window.backend->mixer().paused());
  src.playing = false;
  // Changes to a source are followed even while the mixer is paused.
  window.backend->Frame();
  EXPECT_EQ(window.backend->mixer().loopCount(), 0);
  e.audio().paused = false;

  // A source that plays a stream hands it over while playing, whatever its clip and loop say.
  struct Hum : engine::SoundStream {
    int sampleRate() const override { return 22050; }
    // Returning the full count says that more will follow, so this stream has no end of its own
    // and stops only through the source's playing flag.
    int Render(float* out, int count) override {
      std::fill(out, out + count, 0.05f);
      return count;
    }
  };
  auto& music = e.CreateObject("Music").AddComponent<engine::AudioSource>();
  music.stream = std::make_shared<Hum>();
  music.music = true;
  window.backend->Frame();
  EXPECT_EQ(window.backend->mixer().loopCount(), 0) << "not playing yet";
  music.playing = true;
  window.backend->Frame();
  EXPECT_EQ(window.backend->mixer().loopCount(), 1);
  music.playing = false;
  window.backend->Frame();
  EXPECT_EQ(window.backend->mixer().loopCount(), 0);
}

TEST_F(SdlBackendTest, ScreenshotRequestsAreWrittenAsPngFiles) {
  if (!Start()) GTEST_SKIP() << "no GL ES context here";
  engine::LogCapture log(e.log());
  std::string good = ::testing::TempDir() + "kalo_shot_test.png";
  std::string bad = "/no/such/folder/shot.png";
  // A file left by an earlier run could otherwise pass for this one.
  std::remove(good.c_str());
  e.requests().screenshots = {good, bad};
  std::shared_ptr<const engine::Picture> captured;
  e.requests().captures.push_back([&](std::shared_ptr<const engine::Picture> p) { captured = p; });
  window.backend->Frame();
  // The capture has to arrive within the very frame that was asked for it, whereas the files below
  // may take longer.
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->width, 540);
  EXPECT_EQ(captured->height, 960);
  // Polls until both outcomes are logged, as the good and the bad path each leave one line
  // containing "screenshot". With 5 ms a turn it gives up after 200 turns, at least a second, so a
  // missing message fails the checks below instead of hanging.
  for (int i = 0; i < 200 && (log.CountContaining("screenshot") < 2); ++i) {
    SDL_Delay(5);
    window.backend->Frame();
  }
  EXPECT_TRUE(log.Has("Saved screenshot " + good));
  EXPECT_EQ(log.CountContaining("Could not write screenshot " + bad), 1);
  std::FILE* f = std::fopen(good.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  // A PNG file begins with a fixed 8 byte signature whose second to fourth bytes spell PNG.
  EXPECT_EQ(sig[1], 'P');
  EXPECT_EQ(sig[2], 'N');
  EXPECT_EQ(sig[3], 'G');
  std::remove(good.c_str());
}

// Runs twice, with a path that can be written and one that cannot: both runs must end by
// themselves at the same frame and differ in exit status and log.
TEST(SdlBackendScreenshotAfter, SavesTheFrameAtTheTimeGivenAndStops) {
  for (bool writable : {true, false}) {
    engine::Engine e;
    engine::LogCapture log(e.log());
    render_test::OffscreenWindow::KeepGlDriverLoaded();
    // Both drivers are chosen through the environment, so this must come before Open.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string file = writable ? ::testing::TempDir() + "kalo_after_test.png" : "/no/such/folder/after.png";
    std::remove(file.c_str());
    engine::WindowSettings ws;
    ws.width = 320;
    ws.height = 240;
    ws.fixedFrameSeconds = 0.1f;
    ws.screenshotAfter = 0.5;
    ws.screenshotFile = file;
    engine::SdlBackend backend(e, ws);
    if (backend.Open() != engine::OpenResult::Opened) GTEST_SKIP() << "no GL ES context here";
    int status = backend.Run();
    // Fixed frames of 0.1 s reach the 0.5 s mark at frame 5, whatever the machine's real speed.
    EXPECT_EQ(e.clock().frame, 5u);
    if (writable) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(log.Has("Saved screenshot " + file));
      EXPECT_TRUE(std::filesystem::exists(file));
      std::remove(file.c_str());
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(log.CountContaining("Could not write screenshot " + file), 1);
    }
  }
}

}  // namespace
