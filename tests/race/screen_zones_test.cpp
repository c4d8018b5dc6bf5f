// The race's touch zones and the plates that show them follow the screen: at every size and orientation, and
// when the phone is turned (or the window resized) in the middle of a race.
#include <gtest/gtest.h>

#include <string>

#include "race_test_world.h"

namespace kalo::testing {
namespace {

constexpr const char* kHud = "Race/RaceUI/IngamePanel/";

engine::Rect RectOf(RaceTestWorld& w, const std::string& name) {
  engine::Object* o = w.e.Find(kHud + name);
  EXPECT_TRUE(o) << name;
  return o ? w.e.widgets().ScreenRect(*o) : engine::Rect{};
}

bool Inside(const engine::Rect& r, int width, int height) {
  return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= width && r.y + r.height <= height;
}

struct Screen {
  int width, height;
};

// What a finger on a plate does, and where the plates stand against the zones, on the screen as it is now.
void ExpectZonesMatchTheScreen(RaceTestWorld& w, Screen s) {
  SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
  RaceManager& m = w.manager();
  engine::CarController& car = *m.myCarController;
  engine::Input& in = w.e.input();
  EXPECT_EQ(m.halfX, s.width / 2);
  EXPECT_EQ(m.halfY, s.height / 3);

  // The pedal plates stand on the screen, inside the zones they name; the buttons above the pedals' third,
  // where a touch is not a pedal.
  const engine::Rect gasPlate = RectOf(w, "Image_Gas"), brakePlate = RectOf(w, "Image_Brake");
  EXPECT_TRUE(Inside(gasPlate, s.width, s.height));
  EXPECT_TRUE(Inside(brakePlate, s.width, s.height));
  EXPECT_GT(gasPlate.x, m.halfX);
  EXPECT_LT(brakePlate.x + brakePlate.width, m.halfX);
  EXPECT_LT(gasPlate.y + gasPlate.height, m.halfY + 1);
  for (const char* button : {"Button_NOS", "Button_Camera", "Button_Reset", "Button_Pause"}) {
    engine::Rect r = RectOf(w, button);
    EXPECT_TRUE(Inside(r, s.width, s.height)) << button;
    EXPECT_GE(r.y, m.halfY) << button;
  }

  // Two fingers, one on each plate: each presses its own pedal, both together press both.
  const int64_t gasFinger = 21, brakeFinger = 22;
  in.PressPointer(gasPlate.Center(), gasFinger);
  w.backend.Frame();
  EXPECT_EQ(car.gas, 1);
  EXPECT_EQ(car.brake, 0);
  in.PressPointer(brakePlate.Center(), brakeFinger);
  w.backend.Frame();
  EXPECT_EQ(car.gas, 1);
  EXPECT_EQ(car.brake, 1);
  in.ReleasePointer(gasFinger);
  w.backend.Frame();
  EXPECT_EQ(car.gas, 0);
  EXPECT_EQ(car.brake, 1);
  in.ReleasePointer(brakeFinger);
  w.backend.Frame();
  EXPECT_EQ(car.brake, 0);
}

TEST(ScreenZones, PedalsAndButtonsFitEveryScreen) {
  // Phones both ways up (CSS sizes at their pixel ratios), a tablet, a desktop window.
  const Screen screens[] = {{1688, 780}, {780, 1688},  {2532, 1170}, {1170, 2532}, {540, 960},
                            {960, 540},  {2048, 1536}, {1536, 2048}, {1280, 720},  {844, 390}};
  for (Screen s : screens) {
    RaceTestWorld w;
    w.e.SetScreenSize(s.width, s.height);
    w.StartRace();
    w.backend.Frame();
    ExpectZonesMatchTheScreen(w, s);
  }
}

TEST(ScreenZones, TurningThePhoneMidRaceMovesTheZones) {
  RaceTestWorld w;
  const Screen landscape{1688, 780}, portrait{780, 1688};
  w.e.SetScreenSize(landscape.width, landscape.height);
  w.StartRace();
  w.RunSeconds(5);  // racing: the lights are out
  RaceManager& m = w.manager();
  engine::CarController& car = *m.myCarController;
  engine::Input& in = w.e.input();
  ASSERT_TRUE(car.controllable);
  ExpectZonesMatchTheScreen(w, landscape);

  // A thumb holds the gas while the phone turns: the finger still holds it, and lifting it lets go.
  const int64_t thumb = 5;
  in.PressPointer(RectOf(w, "Image_Gas").Center(), thumb);
  w.backend.Frame();
  ASSERT_EQ(car.gas, 1);
  w.e.SetScreenSize(portrait.width, portrait.height);
  w.backend.Frame();
  in.MovePointer(RectOf(w, "Image_Gas").Center(), thumb);
  w.backend.Frame();
  EXPECT_EQ(car.gas, 1);
  EXPECT_EQ(car.brake, 0) << "the gas plate of a turned phone is not the old brake zone";
  in.ReleasePointer(thumb);
  w.backend.Frame();
  EXPECT_EQ(car.gas, 0);

  for (Screen s : {portrait, landscape, portrait}) {
    w.e.SetScreenSize(s.width, s.height);
    w.RunSeconds(0.5);
    ExpectZonesMatchTheScreen(w, s);
  }
}

TEST(ScreenZones, SteeringButtonsFollowATurnedPhone) {
  RaceTestWorld w;
  w.e.SetScreenSize(1688, 780);
  w.StartRace();
  w.RunSeconds(5);
  RaceManager& m = w.manager();
  m.steerSettings.mode = SteerSettings::Mode::Buttons;
  engine::CarController& car = *m.myCarController;
  engine::Input& in = w.e.input();
  for (Screen s : {Screen{1688, 780}, Screen{780, 1688}, Screen{1688, 780}}) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    w.e.SetScreenSize(s.width, s.height);
    w.backend.Frame();
    w.backend.Frame();
    // One finger on LEFT, another on GAS; then RIGHT with BRAKE.
    struct Case {
      const char *steer, *pedal;
      float steering, gas, brake;
    };
    for (const Case& c : {Case{"Image_Left", "Image_Gas", -1, 1, 0}, Case{"Image_Right", "Image_Brake", 1, 0, 1}}) {
      SCOPED_TRACE(c.steer);
      const engine::Rect steer = RectOf(w, c.steer), pedal = RectOf(w, c.pedal);
      EXPECT_TRUE(Inside(steer, s.width, s.height));
      EXPECT_TRUE(Inside(pedal, s.width, s.height));
      in.PressPointer(steer.Center(), 31);
      in.PressPointer(pedal.Center(), 32);
      w.backend.Frame();
      EXPECT_EQ(car.steering, c.steering);
      EXPECT_EQ(car.gas, c.gas);
      EXPECT_EQ(car.brake, c.brake);
      in.ReleasePointer(31);
      in.ReleasePointer(32);
      w.backend.Frame();
      EXPECT_EQ(car.steering, 0);
      EXPECT_EQ(car.gas, 0);
    }
  }
}

}  // namespace
}  // namespace kalo::testing
