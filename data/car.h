// Catalog records: a car (which also carries one racer's lap state in a race), an avatar and a level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"

namespace kalo {

/// A catalog car, shared by reference; during a race it also holds one racer's lap and waypoint state.
class Car {
 public:
  enum class UserType { AI = 0, PLAYER = 1 };

  Car(int32_t id, std::string carName, int32_t carPrice, float topSpeed, float nitro, float handling, float brakes);

  int32_t id;
  std::string carName;
  int32_t carPrice;
  float topSpeed;
  float nitro;
  float handling;
  float brakes;
  engine::Weak<engine::Object> thisCarObject;
  int32_t currentLap = 0;
  int32_t currentWaypoint = 0;
  std::vector<int32_t> waypointsInCurrentLap;
  float distanceToPreviousWaypoint = 0;
  UserType carType = UserType::AI;

  /// Records a waypoint of the current lap, each number at most once ("Waypoint already exists" otherwise).
  void AddWaypointForLap(int32_t number, engine::Log& log);
  /// One more lap done; the lap's waypoints start over, `currentWaypoint` stays.
  void IncreaseLap();
  /// Back to the state of a new racer: lap 0, waypoint 0, no waypoints recorded.
  void ResetLapState();
};

using CarRef = std::shared_ptr<Car>;

class UserAvatar {
 public:
  UserAvatar(int32_t id, int32_t avatarPrice) : id(id), avatarPrice(avatarPrice) {}
  int32_t id;
  int32_t avatarPrice;
};

using AvatarRef = std::shared_ptr<UserAvatar>;

/// One career level; its id is its index in the catalog.
class Level {
 public:
  // The constructor takes the opponent count before the reward, unlike the field order.
  Level(int32_t trackNumber, std::string title, int32_t difficulty, int32_t opponents, int32_t reward,
        int32_t totalLaps)
      : trackNumber(trackNumber),
        title(std::move(title)),
        difficulty(difficulty),
        reward(reward),
        opponentCars(opponents),
        totalLaps(totalLaps) {}

  int32_t trackNumber;
  std::string title;
  int32_t difficulty;
  int32_t reward;
  int32_t opponentCars;
  int32_t totalLaps;
};

using LevelRef = std::shared_ptr<Level>;

/// Whether an owned list holds a record with this id.
template <class Ref>
bool Owns(const std::vector<Ref>& owned, int id) {
  for (auto& r : owned)
    if (r && r->id == id) return true;
  return false;
}

}  // namespace kalo
