/*
 * Tracks one racer's progress: waypoints gather in a list that each finished lap empties.
 */
#include "data/car.h"

namespace kalo {

Car::Car(int32_t id, std::string carName, int32_t carPrice, float topSpeed, float nitro, float handling, float brakes)
    : id(id),
      carName(std::move(carName)),
      carPrice(carPrice),
      topSpeed(topSpeed),
      nitro(nitro),
      handling(handling),
      brakes(brakes) {}

// A repeat returns before currentWaypoint changes: after 3, 4, 3 it is still 4. Once IncreaseLap
// has run, 3 counts again.
void Car::AddWaypointForLap(int32_t number, engine::Log& log) {
  for (int32_t w : waypointsInCurrentLap)
    if (w == number) {
      log.Debug("Waypoint already exists");
      return;
    }
  waypointsInCurrentLap.push_back(number);
  currentWaypoint = number;
}

void Car::IncreaseLap() {
  ++currentLap;
  waypointsInCurrentLap.clear();
}

void Car::ResetLapState() {
  currentLap = 0;
  currentWaypoint = 0;
  waypointsInCurrentLap.clear();
}

}  // namespace kalo
