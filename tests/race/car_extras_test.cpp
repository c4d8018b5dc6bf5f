/*
 * Drives the nitro charge of a CarExtras component through a headless backend: the key starts a
 * burn, the charge drains, the flame goes out and the charge refills. ExtrasWorld wires the flame
 * and the gauge before its first frame.
 */
#include "race/car_extras.h"

#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"

namespace kalo {
namespace {

struct ExtrasWorld {
  engine::Engine e;
  engine::HeadlessBackend backend{e};
  CarExtras* extras;
  engine::Object* nos;
  engine::Image* gauge;
  ExtrasWorld() {
    engine::Object& car = e.CreateObject("Car");
    nos = &e.CreateObject("Flame", &car);
    nos->SetActive(false);
    gauge = &e.CreateObject("Gauge").AddComponent<engine::Image>();
    extras = &car.AddComponent<CarExtras>();
    extras->nos = nos;
    extras->nosSprite = gauge;
    backend.Frame();
  }
  // The burn starts on the key's release, so no press is simulated.
  void PressN() { e.input().ReleaseKey("n"); }
};

TEST(CarExtras, ChargeOfExactlyFiveHundredthsDoesNotFire) {
  ExtrasWorld w;
  w.extras->nosAmount = 0.05f;
  w.PressN();
  // The frame refills a little after the key is read.
  w.backend.Frame();
  EXPECT_FALSE(w.extras->isNosStarted);
  EXPECT_FALSE(w.nos->activeSelf());
}

TEST(CarExtras, FullChargeBurnsTwentySecondsAndRefillsInAHundred) {
  ExtrasWorld w;
  w.extras->nosAmount = 1;
  engine::LogCapture log(w.e.log());
  w.PressN();
  w.backend.Frame();
  EXPECT_TRUE(w.extras->isNosStarted);
  EXPECT_TRUE(w.nos->activeSelf());
  EXPECT_EQ(log.Count("IsnosstartedTrue"), 1);
  double start = w.e.clock().gameTime;
  // The 30 s are only an upper limit; the condition ends the run once the burn is over.
  w.backend.RunGameSeconds(30, [&] { return !w.extras->isNosStarted; });
  EXPECT_NEAR(w.e.clock().gameTime - start, 20, 0.1);
  EXPECT_FALSE(w.nos->activeSelf());
  EXPECT_GT(log.Count("IsnosstartedTrue"), 150) << "a push every 0.1 s";
  // A refill of a hundredth per second brings an empty charge to 0.5 in 50 s.
  w.backend.RunGameSeconds(50);
  EXPECT_NEAR(w.extras->nosAmount, 0.5f, 0.01f);
  EXPECT_NEAR(w.gauge->fillAmount, 0.5f, 0.01f);
  // 110 s in all, longer than a full refill takes.
  w.backend.RunGameSeconds(60);
  EXPECT_EQ(w.extras->nosAmount, 1) << "capped at a full charge";
}

}  // namespace
}  // namespace kalo
