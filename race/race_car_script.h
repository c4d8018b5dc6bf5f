// RaceCarScript: one car's waypoint tracker. Records the waypoints in order, closes laps, keeps the
// progress distance for the ranking and reports the car once it has driven the race's laps.
#pragma once

#include <cstdint>
#include <vector>

#include "data/car.h"
#include "platform/engine/engine.h"

namespace kalo {

class RaceManager;

class RaceCarScript : public engine::Component {
 public:
  engine::Weak<RaceManager> raceManager;
  CarRef thisCar;
  std::vector<engine::Weak<engine::Object>> waypoints;
  int32_t lastWaypoint = -1;

  /// The lap rule, for one entered trigger volume.
  void WaypointEntered(engine::Object& volume);
  void UpdateWaypointDistance();

 protected:
  void OnStart() override;
  void OnTriggerEnter(engine::Object& trigger) override { WaypointEntered(trigger); }
};

}  // namespace kalo
