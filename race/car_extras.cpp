/*
 * Runs a car's nos: a key release starts a burn, OnFrame drains or refills the amount, and nosFunc
 * keeps pushing the car until the burn ends.
 */
#include "race/car_extras.h"

#include <algorithm>

#include "platform/physics/physics.h"

namespace kalo {

void CarExtras::OnFrame() {
  if (engine().input().KeyReleased("n")) startNos();
  float dt = engine().clock().gameDelta;
  if (isNosStarted) {
    // Burning: empty ends the burn, otherwise it drains.
    if (nosAmount <= 0) {
      nosAmount = 0;
      isNosStarted = false;
      if (nos) nos->SetActive(false);
    }
    // A full amount of 1 burns for 20 seconds; refilling at 0.01 takes 100.
    nosAmount -= 0.05f * dt;
  } else {
    // Idle: it refills slowly, up to full.
    nosAmount = std::min(nosAmount + 0.01f * dt, 1.0f);
  }
  if (nosSprite) nosSprite->fillAmount = nosAmount;
}

void CarExtras::startNos() {
  if (isNosStarted || !(nosAmount > 0.05f)) return;
  if (nos) nos->SetActive(true);
  isNosStarted = true;
  nosFunc();
}

void CarExtras::nosFunc() {
  engine().log().Debug(std::string("Isnosstarted") + (isNosStarted ? "True" : "False"));
  if (!isNosStarted) return;
  // Re-arms itself every 0.1 seconds and stops once isNosStarted is false.
  StartRoutine("nosFunc", 0.1f, [this] {
    if (auto* body = object().GetComponent<engine::RigidBody>())
      body->AddForce(object().Forward() * 40.0f, engine::ForceMode::Acceleration);
    nosFunc();
  });
}

}  // namespace kalo
