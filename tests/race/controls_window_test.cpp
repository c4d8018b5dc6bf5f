// Every race control on every desktop device, through the real path: SDL events into the window backend,
// its input state, the race's keys and controls, and on into the car controller, camera, nitro and pause.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/object_names.h"
#include "race_test_world.h"
#include "tests/platform/backends/sdl/offscreen_window.h"
#include "tests/testing/sdl_events.h"

namespace kalo::testing {
namespace {

// Holds a race world and an offscreen window that drives it. SetUp can leave early when the window
// does not open, and then no race is loaded, so a test has to check `opened` before it touches the
// manager, the UI or the car.
class RaceControlsThroughTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL keeps gamepads quiet while no window has the focus, and an offscreen window never has it.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    // The variable is set just around Open and removed straight after, so the rest of the test
    // process does not inherit it.
    opened = window.Open(w.e, 960, 540);
    unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
    if (!opened) return;
    w.game().user.currentCarId = 9;  // a car with nitro
    w.Select(2);
    w.e.LoadScene("Track0");
    // The race has been through two frames before a test body begins, so the tests act on a race
    // that is already being updated.
    Frames(2);
  }
  // Close comes before detach, since the handle belongs to the attached device. The two checks are
  // separate because OpenPad can attach a device and then fail to open it, which leaves
  // `padDevice` set and `pad` null. This runs before the window member is destroyed.
  void TearDown() override {
    if (pad) SDL_JoystickClose(pad);
    if (padDevice >= 0) SDL_JoystickDetachVirtual(padDevice);
  }

  void Frames(int n) {
    for (int k = 0; k < n; ++k) window.backend->Frame();
  }
  /// Window coordinates (y from the top) of a fraction of the window.
  SDL_Point At(float fx, float fyFromTop) {
    // In the 960x540 window, (0.9, 0.95) gives pixel (864, 513), near the bottom right corner.
    return {static_cast<int>(fx * window.backend->width()), static_cast<int>(fyFromTop * window.backend->height())};
  }
  SDL_Point CentreOf(const char* name) {
    engine::Rect r = w.e.widgets().ScreenRect(*w.e.Find(name));
    // Widget rectangles measure y from the bottom and SDL from the top, so y is taken from the
    // window height. The name must exist in the scene, because the result of Find is dereferenced
    // unchecked.
    return {static_cast<int>(r.Center().x), window.backend->height() - static_cast<int>(r.Center().y)};
  }
  bool OpenPad() {
    padDevice = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    if (padDevice < 0) return false;
    pad = SDL_JoystickOpen(padDevice);
    if (!pad) return false;
    // Triggers at rest: the bottom of their travel.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    // Zero is the middle of an axis's range, so a trigger left there would not be at rest.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    Frames(2);  // the backend takes the new pad
    return true;
  }
  void PadButton(SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(pad, b, SDL_PRESSED);
    // SDL reads a virtual pad's state when it updates. Without a frame between the two calls the
    // release would overwrite the press before it was seen.
    Frames(1);
    SDL_JoystickSetVirtualButton(pad, b, SDL_RELEASED);
    Frames(1);
  }

  RaceTestWorld w;
  // Declared after `w`, so it is destroyed first, while the engine it was opened on still exists.
  render_test::OffscreenWindow window;
  bool opened = false;
  int padDevice = -1;
  SDL_Joystick* pad = nullptr;
};

// What one control does, read off the race; `before` is taken just before the control is used.
struct Effect {
  const char* name;
  // Each reading becomes a float, so pedals, on/off states, a camera number and a height fit in
  // one table.
  std::function<float()> read;
  std::function<bool(float before, float after)> happened;
};

TEST_F(RaceControlsThroughTheWindow, EveryControlOnEveryDevice) {
  if (!opened) GTEST_SKIP() << "no GL ES context here";
  RaceManager& m = w.manager();
  RaceUI& ui = w.ui();
  engine::CarController& car = *m.myCarController;
  const bool gamepad = OpenPad();

  // Also asks for no brake, so a control that pressed both pedals at once would fail.
  const Effect gas{"gas", [&] { return car.gas; }, [&](float, float after) { return after == 1 && car.brake == 0; }};
  const Effect brake{"brake", [&] { return car.brake; },
                     [&](float, float after) { return after == 1 && car.gas == 0; }};
  // Asks for the direction and a clear amount, not an exact value, because a key held for some
  // frames and a stick at 30000 need not steer equally far.
  const Effect left{"steer left", [&] { return car.steering; }, [](float, float after) { return after < -0.1f; }};
  const Effect right{"steer right", [&] { return car.steering; }, [](float, float after) { return after > 0.1f; }};
  const Effect nitro{"nitro", [&] { return ui.isNOSOn ? 1.0f : 0.0f; },
                     [&](float before, float after) {
                       return before == 0 && after == 1 &&
                              m.playerCarObject->FindChild(kalo::names::kNitroFlames)->activeSelf();
                     }};
  // Compares with the successor of whichever camera was current, so the rows need no fixed
  // starting camera and still hold when the gamepad rows are skipped.
  const Effect camera{
      "camera", [&] { return static_cast<float>(m.currentCamera); },
      [](float before, float after) { return after == static_cast<float>(NextCamera(static_cast<int>(before))); }};
  // The player has entered no waypoint, so a reset lifts the car by 3 where it stands. The height
  // before is read anew for each row, as an earlier reset may have changed it.
  const Effect reset{"reset", [&] { return m.playerCarObject->Position().y; },
                     [](float before, float after) { return std::abs(after - (before + 3)) < 1e-3f; }};
  const Effect pause{"pause", [&] { return ui.pausePanel->activeSelf() ? 1.0f : 0.0f; },
                     [&](float before, float after) { return before == 0 && after == 1 && w.e.gameSpeed() == 0; }};

  auto holdKey = [&](SDL_Keycode k) {
    // The inner lambdas copy the key because they are stored in the table and run after holdKey
    // has returned. The longer run after the release lets the car settle before the row's closing
    // checks.
    return std::make_pair([=, this] { PushKey(SDL_KEYDOWN, k), Frames(20); },
                          [=, this] { PushKey(SDL_KEYUP, k), Frames(30); });
  };
  auto tapKey = [&](SDL_Keycode k) {
    // Press and release are both queued before a single frame, so this also shows that a tap
    // shorter than a frame still counts.
    return std::make_pair([=, this] { PushKey(SDL_KEYDOWN, k), PushKey(SDL_KEYUP, k), Frames(1); }, [] {});
  };
  auto holdAxis = [&](SDL_GameControllerAxis a, Sint16 v, Sint16 rest) {
    // The resting value differs by axis: -32768 for a trigger, 0 for the stick.
    return std::make_pair([=, this] { SDL_JoystickSetVirtualAxis(pad, a, v), Frames(3); },
                          [=, this] { SDL_JoystickSetVirtualAxis(pad, a, rest), Frames(30); });
  };
  auto tapButton = [&](SDL_GameControllerButton b) { return std::make_pair([=, this] { PadButton(b); }, [] {}); };
  auto holdMouse = [&](float fx, float fy) {
    return std::make_pair([=, this] { PushMouseButton(SDL_MOUSEBUTTONDOWN, At(fx, fy)), Frames(2); },
                          [=, this] { PushMouseButton(SDL_MOUSEBUTTONUP, At(fx, fy)), Frames(2); });
  };
  auto click = [&](const char* button) {
    return std::make_pair(
        [=, this] {
          // The centre is looked up when the click happens, not when the table is built, so it
          // follows the widget's layout at that moment.
          SDL_Point c = CentreOf(button);
          PushMouseButton(SDL_MOUSEBUTTONDOWN, c);
          Frames(1);
          PushMouseButton(SDL_MOUSEBUTTONUP, c);
          Frames(1);
        },
        [] {});
  };
  using Use = std::pair<std::function<void()>, std::function<void()>>;  // use it, let go of it
  struct Row {
    const char* device;
    const Effect* effect;
    Use use;
    bool needsPad = false;
  };
  // Building a gamepad row does not touch the pad: the lambdas read `pad` through `this` when they
  // run, and rows marked needsPad are skipped if it did not open.
  std::vector<Row> rows = {
      {"arrow keys", &gas, holdKey(SDLK_UP)},
      {"arrow keys", &brake, holdKey(SDLK_DOWN)},
      {"arrow keys", &left, holdKey(SDLK_LEFT)},
      {"arrow keys", &right, holdKey(SDLK_RIGHT)},
      {"WASD", &gas, holdKey(SDLK_w)},
      {"WASD", &brake, holdKey(SDLK_s)},
      {"WASD", &left, holdKey(SDLK_a)},
      {"WASD", &right, holdKey(SDLK_d)},
      {"keyboard", &nitro, tapKey(SDLK_n)},
      {"keyboard", &camera, tapKey(SDLK_c)},
      {"keyboard", &reset, tapKey(SDLK_r)},
      {"keyboard", &pause, tapKey(SDLK_ESCAPE)},
      {"gamepad", &gas, holdAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, -32768), true},
      {"gamepad", &brake, holdAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, -32768), true},
      {"gamepad", &left, holdAxis(SDL_CONTROLLER_AXIS_LEFTX, -30000, 0), true},
      {"gamepad", &right, holdAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000, 0), true},
      {"gamepad", &nitro, tapButton(SDL_CONTROLLER_BUTTON_A), true},
      {"gamepad", &camera, tapButton(SDL_CONTROLLER_BUTTON_Y), true},
      {"gamepad", &reset, tapButton(SDL_CONTROLLER_BUTTON_X), true},
      {"gamepad", &pause, tapButton(SDL_CONTROLLER_BUTTON_START), true},
      {"mouse", &gas, holdMouse(0.9f, 0.95f)},
      {"mouse", &brake, holdMouse(0.1f, 0.95f)},
      {"mouse", &nitro, click("Race/RaceUI/IngamePanel/Button_NOS")},
      {"mouse", &camera, click("Race/RaceUI/IngamePanel/Button_Camera")},
      {"mouse", &reset, click("Race/RaceUI/IngamePanel/Button_Reset")},
      {"mouse", &pause, click("Race/RaceUI/IngamePanel/Button_Pause")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.device) + ": " + r.effect->name);
    if (r.needsPad && !gamepad) continue;
    // Set for every row, so what one nitro row uses up cannot decide whether a later one works.
    ui.nosValue = 0.5f;
    float before = r.effect->read();
    r.use.first();
    // Read while the control is still held, because a pedal goes back to 0 once it is let go.
    float after = r.effect->read();
    EXPECT_TRUE(r.effect->happened(before, after)) << "before " << before << ", after " << after;
    r.use.second();
    // Back to a quiet car for the next row.
    if (ui.isNOSOn) ui.NOSOff();
    // A panel left open would make the next pause row start from 1, and that effect requires a
    // start from 0.
    if (ui.pausePanel->activeSelf()) ui.HidePausePanel();
    Frames(2);
    EXPECT_EQ(car.gas, 0);
    EXPECT_EQ(car.brake, 0);
  }
  // Skipping comes last so the keyboard and mouse rows have already been checked.
  if (!gamepad) GTEST_SKIP() << "the keyboard and mouse rows ran; no virtual gamepads here: " << SDL_GetError();
}

// The window resized to a phone's portrait and back, mid-race: a finger on the GAS and the BRAKE plates of the
// screen as it is now presses that pedal, two fingers both.
TEST_F(RaceControlsThroughTheWindow, ResizedWindowMovesThePedalZones) {
  if (!opened) GTEST_SKIP() << "no GL ES context here";
  RaceManager& m = w.manager();
  engine::CarController& car = *m.myCarController;
  SDL_Window* sdlWindow = SDL_GL_GetCurrentWindow();
  ASSERT_TRUE(sdlWindow);
  auto plateCentre = [&](const char* name) {
    // Fractions rather than pixels, because SDL gives finger positions as 0 to 1 across the
    // window.
    engine::Rect r = w.e.widgets().ScreenRect(*w.e.Find(std::string("Race/RaceUI/IngamePanel/") + name));
    // Window fractions from the top-left.
    return std::make_pair(r.Center().x / window.backend->width(), 1 - r.Center().y / window.backend->height());
  };
  struct Size {
    int width, height;
  };
  // Goes to portrait, landscape and portrait again, so the zones must follow a change in both
  // directions.
  for (Size s : {Size{390, 844}, Size{844, 390}, Size{390, 844}}) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    SDL_SetWindowSize(sdlWindow, s.width, s.height);
    // An X server answers the resize a few events later.
    for (int k = 0; k < 60 && (window.backend->width() != s.width || window.backend->height() != s.height); ++k) {
      // At most 60 tries of 5 ms each, and the loop ends as soon as both dimensions match.
      SDL_Delay(5);
      Frames(1);
    }
    Frames(2);
    ASSERT_EQ(window.backend->width(), s.width);
    ASSERT_EQ(window.backend->height(), s.height);
    // Whole-number division: 390x844 gives 195 and 281, 844x390 gives 422 and 130.
    EXPECT_EQ(m.halfX, s.width / 2);
    EXPECT_EQ(m.halfY, s.height / 3);
    auto [gx, gy] = plateCentre("Image_Gas");
    auto [bx, by] = plateCentre("Image_Brake");
    // A thumb on GAS, the other on BRAKE, then each lifted: the pedals after each step.
    const struct {
      Uint32 type;
      SDL_FingerID finger;
      // The pedals expected after the step. Lifting finger 1 must drop the gas and leave the brake
      // at 1, so the fingers have to be told apart by their id.
      float gas, brake;
    } steps[] = {
        {SDL_FINGERDOWN, 1, 1, 0}, {SDL_FINGERDOWN, 2, 1, 1}, {SDL_FINGERUP, 1, 0, 1}, {SDL_FINGERUP, 2, 0, 0}};
    for (const auto& step : steps) {
      const bool onGas = step.finger == 1;
      PushFinger(step.type, step.finger, onGas ? gx : bx, onGas ? gy : by);
      Frames(2);
      EXPECT_EQ(car.gas, step.gas) << "finger " << step.finger;
      EXPECT_EQ(car.brake, step.brake) << "finger " << step.finger;
    }
  }
}

}  // namespace
}  // namespace kalo::testing
