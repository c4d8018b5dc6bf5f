// The vehicle kit: a car controller on a raycast-vehicle body, a computer driver that follows a path,
// and a chase camera.
#pragma once

#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

namespace engine {

enum class DrivenWheels { Front, Rear, All };

/// Drives a car: sits on the car's root object beside its RigidBody; the wheels are the children named
/// in `wheelNames` (visual only; the physics uses rays). (Full mapping of the values in the .cpp comment.)
class CarController : public Component {
 public:
  // ---- settings the game writes ----
  /// No driving input of any source acts while this is off; the car then holds still under its brakes.
  bool controllable = true;
  float maxSpeed = 300;        ///< game units; see the mapping in the class comment of the implementation
  float engineTorque = 6000;   ///< game units
  float brakeTorque = 4000;    ///< game units
  float steerAngle = 35;       ///< base steering angle, game units
  bool speedSensitiveSteering = false;  ///< less steering lock as speed grows
  DrivenWheels drivenWheels = DrivenWheels::Rear;
  /// The child that holds the car's visible body.
  Weak<Object> bodyObject;
  /// Rebuilds the per-gear torque curves and gear speeds after the values above change.
  void RebuildTorqueCurves();

  // ---- inputs (whoever drives writes these every frame) ----
  float gas = 0;        ///< 0..1
  float brake = 0;      ///< 0..1
  float handbrake = 0;  ///< 0..1
  float steering = 0;   ///< -1 (left) .. 1 (right)

  // ---- read-outs ----
  float speedKmh() const;
  float engineRpm() const;
  int gear() const;
  /// Forward speed in metres per second (negative when reversing).
  float forwardSpeed() const;
};

/// The path a computer driver follows: points in driving order around a closed loop.
struct DrivingPath {
  std::vector<Vec3> points;
  std::vector<float> widths;  ///< road width at each point, metres (optional)
};

/// Drives its car's CarController along the scene's path (see `pathSource`).
class ComputerDriver : public Component {
 public:
  /// 0..1: how close to the car's limit it drives.
  float skill = 0.8f;
  /// Where the path comes from: the children of this object in order (their world positions).
  std::string pathContainer = "Waypoints Container";
};

/// Follows a target from behind and above, looking at it, kept out of the ground.
class ChaseCamera : public Component {
 public:
  Weak<Object> target;
  float distance = 2.6f;  ///< metres behind the target
  float height = 1.09f;   ///< metres above the target
};

}  // namespace engine
