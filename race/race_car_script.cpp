#include "race/race_car_script.h"

#include "race/race_manager.h"
#include "race/race_rules.h"

namespace kalo {

void RaceCarScript::OnStart() {
  // 1.
  waypoints.clear();
  if (engine::Object* container = engine().Find(kWaypointsContainerName))
    for (engine::Object* w : container->children()) waypoints.emplace_back(w);
  // 2.
  UpdateWaypointDistance();
  // 3.
  engine::Object* manager = engine().Find("RaceManager");
  raceManager = manager ? manager->GetComponent<RaceManager>() : nullptr;
}

void RaceCarScript::WaypointEntered(engine::Object& volume) {
  // 1.
  if (volume.tag() != "waypoint" || !thisCar) return;
  // 2.
  int32_t n = 0;
  if (!ReadWaypointNumber(volume.name(), n)) return;
  // 3.
  if (!AcceptsWaypoint(n, lastWaypoint)) return;
  // 4.
  if (ClosesLap(n, thisCar->waypointsInCurrentLap.size(), waypoints.size())) thisCar->IncreaseLap();
  // 5.
  thisCar->AddWaypointForLap(n, engine().log());
  // 6. The manager may have gone with a scene that is being left.
  if (RaceManager* manager = raceManager.Get())
    if (HasFinished(thisCar->currentLap, manager->totalLaps)) manager->RaceComplete(thisCar);
  // 7.
  lastWaypoint = n;
}

void RaceCarScript::UpdateWaypointDistance() {
  StartRoutine("UpdateWaypointDistance", 0.25f, [this] {
    int32_t cw = thisCar ? thisCar->currentWaypoint : 0;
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
