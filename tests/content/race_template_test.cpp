/*
 * Checks the race's display, pause menu, lap clock and touch controls by running frames and
 * reading back the state they leave. Most tests build a RaceTestWorld, adjust it, call StartRace,
 * send pointer input, step frames and then inspect widgets, managers and the car. The last test
 * builds the full game with physics instead, projects the car's collision box through the race's
 * camera and compares it with the widgets. Rectangles are in screen pixels with y growing upwards,
 * so the two kinds can be compared directly.
 */
#include "content/race_template.h"

#include <gtest/gtest.h>

#include <functional>

#include "../race/race_test_world.h"
#include "content/testing/field_race.h"
#include "data/object_names.h"

namespace kalo::testing {
namespace {

// A missing object is recorded as a failure but does not end the test; the empty rectangle
// returned for it then fails Inside as well, which demands a positive size.
engine::Rect RectOf(RaceTestWorld& w, const char* path) {
  engine::Object* o = w.e.Find(path);
  EXPECT_TRUE(o) << path;
  return o ? w.e.widgets().ScreenRect(*o) : engine::Rect{};
}

bool Inside(const engine::Rect& r, int width, int height) {
  return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= width && r.y + r.height <= height;
}

// The comparisons are strict, so rectangles that only share an edge do not overlap: x 0 to 10
// beside x 10 to 15 fails on 10 < 10.
bool Overlap(const engine::Rect& a, const engine::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(RaceContents, LandscapeLayoutFitsPhoneScreens) {
  const char* hud[] = {"Race/RaceUI/IngamePanel/Image_Info",    "Race/RaceUI/IngamePanel/Image_Timer",
                       "Race/RaceUI/IngamePanel/Button_Pause",  "Race/RaceUI/IngamePanel/Button_Camera",
                       "Race/RaceUI/IngamePanel/Button_Reset",  "Race/RaceUI/IngamePanel/Button_NOS",
                       "Race/RaceUI/IngamePanel/Image_NOSBack", "Race/RaceUI/StartLights"};
  const int screens[][2] = {{1920, 1080}, {2340, 1080}, {1280, 720}, {960, 540}};
  for (auto& s : screens) {
    // Each screen gets a fresh world, sized before the race starts, so no layout carries over from
    // the size before.
    RaceTestWorld w;
    w.e.SetScreenSize(s[0], s[1]);
    w.StartRace();
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
    std::vector<engine::Rect> rects;
    for (const char* path : hud) {
      rects.push_back(RectOf(w, path));
      EXPECT_TRUE(Inside(rects.back(), s[0], s[1])) << path;
    }
    // Starting b after a compares each pair once and no widget with itself: eight widgets make 28
    // pairs.
    for (size_t a = 0; a < rects.size(); ++a)
      for (size_t b = a + 1; b < rects.size(); ++b)
        EXPECT_FALSE(Overlap(rects[a], rects[b])) << hud[a] << " / " << hud[b];
    // The nitro button stands above the touch pedals of the bottom third.
    EXPECT_GE(RectOf(w, "Race/RaceUI/IngamePanel/Button_NOS").y, s[1] / 3.0f);
  }
}

TEST(RaceContents, PanelsStartHiddenAndTheLightsOff) {
  RaceTestWorld w;
  w.StartRace();
  RaceUI& ui = w.ui();
  EXPECT_FALSE(ui.pausePanel->activeSelf());
  EXPECT_FALSE(ui.wonPanel->activeSelf());
  EXPECT_FALSE(ui.lostPanel->activeSelf());
  EXPECT_TRUE(ui.startLights->activeSelf());
  ASSERT_EQ(ui.lights.size(), 3u);
  for (auto& l : ui.lights) EXPECT_FALSE(l->activeSelf());
  EXPECT_EQ(w.e.gameSpeed(), 1);
  EXPECT_TRUE(w.e.Find(kalo::names::kVehicleCamera)->GetComponent<engine::Camera>());
  EXPECT_TRUE(w.e.FindComponents<engine::Light>().empty()) << "the track's own sun is the only light";
}

TEST(RaceContents, TheLapClockStandsAtZeroUntilTheGreenLight) {
  RaceTestWorld w;
  w.StartRace();
  engine::Object* o = w.e.Find(
      kalo::names::Path({kalo::names::kRace, kalo::names::kRaceUI, kalo::names::kIngamePanel, "Text_LapTimes"}));
  ASSERT_TRUE(o);
  auto* label = o->GetComponent<engine::Label>();
  ASSERT_TRUE(label);
  RaceUI& ui = w.ui();
  for (double t : {0.5, 1.5, 2.5, 3.5}) {
    // The listed times are absolute, so only the remainder is run: going from 0.5 to 1.5 takes
    // about one second.
    w.backend.RunGameSeconds(t - w.e.clock().gameTime);
    ASSERT_LT(ui.raceStartTime, 0) << "still counting down at " << t << " s";
    EXPECT_EQ(label->text, "LAP 0:00   BEST -:--") << t << " s";
  }
  w.backend.RunGameSeconds(1, [&] { return ui.raceStartTime >= 0; });
  ASSERT_GE(ui.raceStartTime, 0);
  w.backend.RunGameSeconds(0.5);
  EXPECT_EQ(label->text, "LAP 0:00   BEST -:--");
  // About 2.5 s have now passed since the green light; the label cuts to whole seconds and shows
  // 0:02, not 0:03.
  w.backend.RunGameSeconds(2);
  EXPECT_EQ(label->text, "LAP 0:02   BEST -:--") << "runs from the green light";
}

// A tap is a press and a release over the widget.
void Tap(RaceTestWorld& w, const char* path) {
  // Press and release each get their own frame, so the game sees the pointer down before it sees
  // it lifted.
  engine::Vec2 at = RectOf(w, path).Center();
  w.e.input().PressPointer(at);
  w.backend.Frame();
  w.e.input().ReleasePointer();
  w.backend.Frame();
}

TEST(RaceContents, ButtonsReachTheirActions) {
  RaceTestWorld w;
  w.game().user.currentCarId = 3;  // a car with nitro
  w.StartRace();
  RaceManager& m = w.manager();
  Tap(w, "Race/RaceUI/IngamePanel/Button_Camera");
  EXPECT_EQ(m.currentCamera, 1);
  // Read before the tap, because the expected lift of 3 is measured from where the car stands now.
  float y = m.playerCarObject->Position().y;
  Tap(w, "Race/RaceUI/IngamePanel/Button_Reset");
  EXPECT_FLOAT_EQ(m.playerCarObject->Position().y, y + 3);
  Tap(w, "Race/RaceUI/IngamePanel/Button_Pause");
  EXPECT_EQ(w.e.gameSpeed(), 0);
  Tap(w, "Race/RaceUI/PausePanel/Card/Button_Resume");
  EXPECT_EQ(w.e.gameSpeed(), 1);
  EXPECT_FALSE(w.ui().pausePanel->activeSelf());
  // Sets the nitro level by hand, so the tap's result does not depend on what the start of the
  // race left there.
  w.ui().nosValue = 0.5f;
  Tap(w, "Race/RaceUI/IngamePanel/Button_NOS");
  EXPECT_TRUE(w.ui().isNOSOn);
  // Resuming hid the pause panel, so it has to be opened again before its Home button can be
  // tapped.
  Tap(w, "Race/RaceUI/IngamePanel/Button_Pause");
  Tap(w, "Race/RaceUI/PausePanel/Card/Button_Home");
  EXPECT_EQ(w.e.sceneName(), "Menu");
}

// Two thumbs: one holds a pedal while the other taps the race's buttons; each lift lets go only its own.
TEST(RaceContents, OneFingerHoldsGasWhileAnotherTapsButtons) {
  RaceTestWorld w;
  w.StartRace();
  RaceManager& m = w.manager();
  engine::CarController& car = *m.myCarController;
  engine::Input& in = w.e.input();
  const float width = static_cast<float>(w.e.screenWidth()), height = static_cast<float>(w.e.screenHeight());
  // Distinct ids let each press and release be matched to its own finger.
  const int64_t gasFinger = 7, tapFinger = 9;
  in.PressPointer({width * 0.9f, height * 0.1f}, gasFinger);
  w.backend.Frame();
  ASSERT_EQ(car.gas, 1);

  struct Case {
    const char* button;
    std::function<bool()> happened;
  };
  // The conditions capture by reference and are evaluated after the release, so they see the state
  // the tap left.
  const Case cases[] = {
      {"Race/RaceUI/IngamePanel/Button_Camera", [&] { return m.currentCamera == 1; }},
      {"Race/RaceUI/IngamePanel/Button_Reset", [&] { return m.playerCarObject->Position().y > 0.5f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    in.PressPointer(RectOf(w, c.button).Center(), tapFinger);
    w.backend.Frame();
    EXPECT_EQ(car.gas, 1) << "the second finger leaves the gas alone";
    in.ReleasePointer(tapFinger);
    w.backend.Frame();
    EXPECT_TRUE(c.happened());
    EXPECT_EQ(car.gas, 1) << "lifting the tapping finger keeps the gas held";
  }

  // The brake under a third finger while gas is held: both pedals are down; lifting the gas finger
  // leaves the brake alone and clicks nothing.
  in.PressPointer({width * 0.1f, height * 0.1f}, 11);
  w.backend.Frame();
  EXPECT_EQ(car.gas, 1);
  EXPECT_EQ(car.brake, 1);
  // The camera number serves as the sign of a stray click. It is compared with its value just
  // before the lift because the earlier camera tap has already changed it.
  int camera = m.currentCamera;
  in.ReleasePointer(gasFinger);
  w.backend.Frame();
  EXPECT_EQ(car.gas, 0);
  EXPECT_EQ(car.brake, 1);
  EXPECT_EQ(m.currentCamera, camera);
  in.ReleasePointer(11);
  w.backend.Frame();
  EXPECT_EQ(car.brake, 0);
}

TEST(RaceContents, TrackWithoutTheTemplateLogsAndCarriesOn) {
  engine::Engine e;
  // Capturing starts before the scene loads, so a message logged during loading is counted too.
  engine::LogCapture log(e.log());
  e.RegisterScene("Track0", [](engine::Engine& en) { en.CreateObject("RaceLoader").AddComponent<RaceLoader>(); });
  e.LoadScene(0);
  e.Tick(1.0f / 60);
  EXPECT_EQ(log.Count("No template at \"Misc/Race\""), 1);
}

}  // namespace
}  // namespace kalo::testing

namespace kalo::testing {
namespace {

// Where the player's car shows on the screen: the box of its collision shape's corners seen by the race's
// camera, in pixels from the bottom-left.
engine::Rect CarOnScreen(engine::Engine& e, const engine::Object& car) {
  const engine::Object* camObject = e.Find(kalo::names::Path({kalo::names::kRace, kalo::names::kVehicleCamera}));
  const auto* cam = camObject ? camObject->GetComponent<engine::Camera>() : nullptr;
  const auto* box = car.GetComponentInChildren<engine::BoxCollider>();
  // The empty rectangle has zero width, which the caller's width check turns into a failure.
  if (!cam || !box) return {};
  const float w = static_cast<float>(e.screenWidth()), h = static_cast<float>(e.screenHeight());
  // Half the height visible at distance 1, taking the field of view as the vertical angle.
  const float t = std::tan(cam->fieldOfView * engine::kDegToRad / 2);
  // The bounds start inside out so that the first projected corner replaces them all. If no corner
  // is projected the width stays negative.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  // The three low bits of k choose the sign on x, y and z: k = 5 is binary 101, giving +x, -y, +z.
  for (int k = 0; k < 8; ++k) {
    engine::Vec3 corner{(k & 1 ? 0.5f : -0.5f) * box->size.x, (k & 2 ? 0.5f : -0.5f) * box->size.y,
                        (k & 4 ? 0.5f : -0.5f) * box->size.z};
    engine::Vec3 world = box->object().Position() + box->object().Rotation().Rotate(box->center + corner);
    // Undoing the camera's position and rotation leaves x to its right, y up and z as the distance
    // ahead.
    engine::Vec3 p = camObject->Rotation().Inverse().Rotate(world - camObject->Position());
    // Corners behind the camera or almost level with it are left out, since dividing by their
    // depth would mirror them or blow them up.
    if (p.z <= 0.1f) continue;
    // Maps the view's -1 to 1 range onto pixels. With t = 0.5 on 1280 x 720, a point at (1, 0, 10)
    // gives 0.1125 across, so sx = 712 and sy = 360.
    float sx = (p.x / (p.z * t * w / h) + 1) / 2 * w, sy = (p.y / (p.z * t) + 1) / 2 * h;
    x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

TEST(RaceDisplay, NothingOfItCoversThePlayersCar) {
  // Phones both ways up (844 x 390 CSS pixels at ratio 2 and 3), a 9:16 phone, a desktop window.
  const int screens[][2] = {{1688, 780}, {780, 1688}, {2532, 1170}, {1170, 2532}, {540, 960}, {1280, 720}};
  const char* hud[] = {"Image_Info",    "Image_Timer",  "Text_Speed", "Text_LapTimes", "Image_Minimap", "Button_Pause",
                       "Button_Camera", "Button_Reset", "Button_NOS", "Image_NOSBack", "Image_Brake",   "Image_Gas"};
  for (auto& s : screens) {
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
    auto game = content::testing::MakeGame(/*physics=*/true);
    engine::Engine& e = *game;
    e.SetScreenSize(s[0], s[1]);
    // The race is chosen before its scene loads, through the GAME instance that MakeGame's menu
    // scene has already set up.
    GAME::instance->SelectRace(0);
    e.LoadScene("Track0");
    for (int f = 0; f < 90; ++f) e.Tick(1.0f / 60);  // the chase camera settles behind the car on the grid
    auto* m = e.FindComponent<RaceManager>();
    ASSERT_TRUE(m && m->playerCarObject);
    engine::Rect car = CarOnScreen(e, *m->playerCarObject);
    // An empty or inside-out box would overlap nothing and let the checks below pass without
    // testing anything, so it must fail here.
    ASSERT_GT(car.width, 0);
    for (const char* name : hud) {
      engine::Object* o = e.Find(std::string("Race/RaceUI/IngamePanel/") + name);
      // Widgets that are absent or inactive, themselves or through a parent, cover nothing and are
      // skipped.
      if (!o || !o->activeInHierarchy()) continue;
      EXPECT_FALSE(Overlap(e.widgets().ScreenRect(*o), car)) << name << " covers the car";
    }
  }
}

}  // namespace
}  // namespace kalo::testing
