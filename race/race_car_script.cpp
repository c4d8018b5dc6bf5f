/*
 * Follows one car round the track and writes its progress into the shared car record. OnStart
 * gathers the waypoints and finds the manager, trigger entries apply the lap rule, and a repeating
 * routine refreshes the distance used for ranking.
 */
#include "race/race_car_script.h"

#include "data/object_names.h"
#include "race/race_manager.h"
#include "race/race_rules.h"

namespace kalo {

void RaceCarScript::OnStart() {
  waypoints.clear();
  if (engine::Object* container = engine().Find(names::kWaypointsContainer))
    for (engine::Object* w : container->children()) waypoints.emplace_back(w);
  UpdateWaypointDistance();
  engine::Object* manager = engine().Find(names::kRaceManager);
  raceManager = manager ? manager->GetComponent<RaceManager>() : nullptr;
}

void RaceCarScript::WaypointEntered(engine::Object& volume) {
  if (volume.tag() != names::kWaypointTag || !thisCar) return;
  int32_t n = 0;
  if (!ReadWaypointNumber(volume.name(), n)) return;
  // Only the next waypoint or waypoint 0 counts: driving back over an old one changes nothing.
  if (!AcceptsWaypoint(n, lastWaypoint)) return;
  // The count is taken before this waypoint is recorded, so it covers only those already passed.
  // The finish test follows because it reads the lap count.
  if (ClosesLap(n, thisCar->waypointsInCurrentLap.size(), waypoints.size())) thisCar->IncreaseLap();
  thisCar->AddWaypointForLap(n, engine().log());
  // The manager may have gone with a scene that is being left.
  if (RaceManager* manager = raceManager.Get())
    if (HasFinished(thisCar->currentLap, manager->totalLaps)) manager->RaceComplete(thisCar);
  lastWaypoint = n;
}

void RaceCarScript::UpdateWaypointDistance() {
  // The callback starts the routine again as its last step, which keeps the refresh going.
  StartRoutine("UpdateWaypointDistance", 0.25f, [this] {
    int32_t cw = thisCar ? thisCar->currentWaypoint : 0;
    // Waypoint 3 measures to waypoints[2]; at 0 or -1 the previous distance stays as it was.
    if (cw != 0 && cw != -1 && cw - 1 >= 0 && cw - 1 < static_cast<int32_t>(waypoints.size())) {
      engine::Object* car = thisCar->thisCarObject.Get();
      engine::Object* previous = waypoints[cw - 1].Get();
      if (car && previous)
        thisCar->distanceToPreviousWaypoint = engine::Distance(car->Position(), previous->Position());
    }
    UpdateWaypointDistance();
  });
}

}  // namespace kalo
