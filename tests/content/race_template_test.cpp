#include "content/race_template.h"

#include <gtest/gtest.h>

#include "../race/race_test_world.h"

namespace kalo::testing {
namespace {

engine::Rect RectOf(RaceTestWorld& w, const char* path) {
  engine::Object* o = w.e.Find(path);
  EXPECT_TRUE(o) << path;
  return o ? w.e.widgets().ScreenRect(*o) : engine::Rect{};
}

bool Inside(const engine::Rect& r, int width, int height) {
  return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= width && r.y + r.height <= height;
}

bool Overlap(const engine::Rect& a, const engine::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(RaceContents, LandscapeLayoutFitsPhoneScreens) {
  const char* hud[] = {"Race/RaceUI/IngamePanel/Image_Info", "Race/RaceUI/IngamePanel/Image_Timer",
                       "Race/RaceUI/IngamePanel/Button_Pause", "Race/RaceUI/IngamePanel/Button_Camera",
                       "Race/RaceUI/IngamePanel/Button_Reset", "Race/RaceUI/IngamePanel/Button_NOS",
                       "Race/RaceUI/IngamePanel/Image_NOSBack", "Race/RaceUI/StartLights"};
  const int screens[][2] = {{1920, 1080}, {2340, 1080}, {1280, 720}, {960, 540}};
  for (auto& s : screens) {
    RaceTestWorld w;
    w.e.SetScreenSize(s[0], s[1]);
    w.StartRace();
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
    std::vector<engine::Rect> rects;
    for (const char* path : hud) {
      rects.push_back(RectOf(w, path));
      EXPECT_TRUE(Inside(rects.back(), s[0], s[1])) << path;
    }
    for (size_t a = 0; a < rects.size(); ++a)
      for (size_t b = a + 1; b < rects.size(); ++b) EXPECT_FALSE(Overlap(rects[a], rects[b])) << hud[a] << " / " << hud[b];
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
  EXPECT_TRUE(w.e.Find("VehicleCamera")->GetComponent<engine::Camera>());
  EXPECT_TRUE(w.e.FindComponents<engine::Light>().empty()) << "the track's own sun is the only light";
}

// A tap is a press and a release over the widget.
void Tap(RaceTestWorld& w, const char* path) {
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
  float y = m.playerCarObject->Position().y;
  Tap(w, "Race/RaceUI/IngamePanel/Button_Reset");
  EXPECT_FLOAT_EQ(m.playerCarObject->Position().y, y + 3);
  Tap(w, "Race/RaceUI/IngamePanel/Button_Pause");
  EXPECT_EQ(w.e.gameSpeed(), 0);
  Tap(w, "Race/RaceUI/PausePanel/Card/Button_Resume");
  EXPECT_EQ(w.e.gameSpeed(), 1);
  EXPECT_FALSE(w.ui().pausePanel->activeSelf());
  w.ui().nosValue = 0.5f;
  Tap(w, "Race/RaceUI/IngamePanel/Button_NOS");
  EXPECT_TRUE(w.ui().isNOSOn);
  Tap(w, "Race/RaceUI/IngamePanel/Button_Pause");
  Tap(w, "Race/RaceUI/PausePanel/Card/Button_Home");
  EXPECT_EQ(w.e.sceneName(), "Menu");
}

TEST(RaceContents, TrackWithoutTheTemplateLogsAndCarriesOn) {
  engine::Engine e;
  engine::LogCapture log(e.log());
  e.RegisterScene("Track0", [](engine::Engine& en) { en.CreateObject("RaceLoader").AddComponent<RaceLoader>(); });
  e.LoadScene(0);
  e.Tick(1.0f / 60);
  EXPECT_EQ(log.Count("No template at \"Misc/Race\""), 1);
}

}  // namespace
}  // namespace kalo::testing
