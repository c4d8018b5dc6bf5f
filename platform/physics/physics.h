// Physics on Bullet: one world per engine (emptied with each scene), rigid bodies, colliders and trigger volumes.
//
// Components register with the world when they are enabled and leave it when disabled or destroyed; the
// world builds their Bullet objects at the start of its next step (or at the next raycast), so an object
// may be placed after its components were added. The world steps at the engine's fixed physics step of
// game time, then writes the bodies' poses back to their objects. Moving a body's object by hand (setting
// its position or rotation) moves the body too, keeping its velocity; moving a static collider's object
// moves the collider.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/engine.h"

namespace engine {

class RigidBody;
class Collider;

struct PhysicsWorldSettings {
  Vec3 gravity{0, -9.81f, 0};  ///< metres per second squared
  /// Bodies that fall below this height are put back: by their onFellOut listener when they have one
  /// (cars: the car controller puts them back at their last good pose), otherwise at the pose they had
  /// when they joined the world, at rest.
  float killHeight = -200;  ///< metres
};

class PhysicsWorld;
class CarController;

/// Work a world runs inside each of its steps, after taking in new bodies and moved objects and before
/// Bullet steps (vehicles apply their wheel forces here). Runs in the order actions were added.
class PhysicsAction {
 public:
  virtual ~PhysicsAction() = default;
  virtual void BeforeStep(PhysicsWorld& world, float stepSeconds) = 0;
  /// The car this action drives, if it is one (drivers look at the other cars every step: cheaper than a cast).
  virtual CarController* AsCar() { return nullptr; }
};

/// The Bullet world behind the engine's physics-step phase. Install once per engine with Install().
class PhysicsWorld : public PhysicsSystem {
 public:
  /// Creates the world as a service of the engine and makes it the engine's physics system; a second
  /// call returns the installed world. Components already enabled join it.
  static PhysicsWorld& Install(Engine& engine, PhysicsWorldSettings settings = {});
  /// The world installed on this engine, or null.
  static PhysicsWorld* Of(Engine& engine);

  explicit PhysicsWorld(Engine& engine, PhysicsWorldSettings settings);
  ~PhysicsWorld() override;
  void Step(float stepSeconds) override;

  struct RayHit {
    Object* object = nullptr;  ///< the collider's object (for a body made of several colliders: the body's object)
    Vec3 point{};
    Vec3 normal{};
    float distance = 0;  ///< metres from the start of the segment
  };
  /// Closest solid (non-trigger) hit along the segment, if any; `ignore` skips one object's bodies.
  bool Raycast(Vec3 from, Vec3 to, RayHit& hit, const Object* ignore = nullptr) const;

  void AddAction(PhysicsAction& action);
  void RemoveAction(PhysicsAction& action);
  const std::vector<PhysicsAction*>& actions() const { return actions_; }

  Engine& engine() const { return engine_; }
  const PhysicsWorldSettings& settings() const { return settings_; }
  /// Bodies and static or trigger colliders currently in the Bullet world.
  int bodyCount() const;
  int staticCount() const;
  uint64_t stepCount() const { return steps_; }

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  Engine& engine_;
  PhysicsWorldSettings settings_;
  std::unique_ptr<Impl> impl_;
  std::vector<PhysicsAction*> actions_;
  uint64_t steps_ = 0;
};

/// Collision shape of an object. Static when the object has no RigidBody (on itself or an ancestor).
/// Settings are read when the world takes the collider in (the step after it is enabled).
class Collider : public Component {
 public:
  bool isTrigger = false;
  float friction = 0.8f;
  float restitution = 0.1f;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct PhysicsWorld::Impl;
  PhysicsWorld* world_ = nullptr;
};

/// A box around `center`, in the object's space (scaled by the object's scale).
class BoxCollider : public Collider {
 public:
  Vec3 center{};
  Vec3 size{1, 1, 1};  ///< metres
};

/// Convex hull of a mesh's points (cars' bodies); hulls of many points are simplified.
class ConvexHullCollider : public Collider {
 public:
  std::shared_ptr<const Mesh> mesh;
};

/// Static triangle mesh (track geometry, walls, ground). Never on a moving body: under a RigidBody it
/// still stays where its object was when the world took it in.
class MeshCollider : public Collider {
 public:
  std::shared_ptr<const Mesh> mesh;
};

/// A trigger volume: reports "entered" once per entry, from real contact with a body's shape, to the
/// components of the entering body's object (Object::SendTriggerEnter), passing the volume's object.
/// It never pushes anything and wheel rays and Raycast pass through it.
class TriggerVolume : public BoxCollider {
 public:
  TriggerVolume() { isTrigger = true; }
};

enum class ForceMode {
  Force,           ///< newtons, over the next step
  Acceleration,    ///< metres per second squared, over the next step, whatever the mass
  Impulse,         ///< newton seconds, at once
  VelocityChange,  ///< metres per second, at once, whatever the mass
};

/// A dynamic body made from the colliders on its object and its children (placed as they were when the
/// world took the body in). Settings are read then too. A body with no collider stays out of the world.
class RigidBody : public Component {
 public:
  float mass = 1;               ///< kilograms
  float linearDamping = 0.05f;  ///< fraction of velocity lost per second
  float angularDamping = 0.1f;  ///< fraction of spin lost per second
  Vec3 centerOfMassOffset{};    ///< metres, in the object's space
  bool isKinematic = false;     ///< moved only by its object's transform; pushes dynamic bodies
  /// Called instead of the world's own put-back when the body falls below the kill height.
  std::function<void(RigidBody&)> onFellOut;

  Vec3 velocity() const;  ///< metres per second, world
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;  ///< radians per second, world
  void SetAngularVelocity(Vec3 w);
  /// Force along a world direction.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  /// Force along the body's own axes (x right, y up, z forward).
  void AddRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
  /// Force applied at a world point (so it also turns the body).
  void AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  /// Moves the body at once (resets, spawning); keeps or clears its motion.
  void Teleport(Vec3 position, Quat rotation, bool keepVelocity = false);
  /// World position of the centre of mass.
  Vec3 worldCenterOfMass() const;
  /// In the Bullet world (it has colliders and its object is active).
  bool inWorld() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct PhysicsWorld::Impl;
  PhysicsWorld* world_ = nullptr;
};

}  // namespace engine
