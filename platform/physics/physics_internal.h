// The Bullet side of PhysicsWorld, shared by the physics and vehicle sources of this folder only.
#pragma once

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/physics/contact_shortcuts.h"
#include "platform/physics/mesh_contacts.h"
#include "platform/physics/physics.h"
#include "platform/physics/solid_rays.h"

namespace engine {

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

/// Collision groups: triggers meet only dynamic bodies; rays for wheels and Raycast skip triggers.
enum CollisionGroup : int {
  kGroupDynamic = 1,
  kGroupStatic = 2,
  kGroupKinematic = 4,
  kGroupTrigger = 16,
  kSolidMask = kGroupDynamic | kGroupStatic | kGroupKinematic,
};

/// What a Bullet collision object stands for (its user pointer).
struct PhysicsRecord {
  enum class Kind { Body, Static, Trigger } kind = Kind::Static;
  uint64_t serial = 0;       // stable order and identity (pair keys)
  Object* object = nullptr;  // the body's or collider's object
};

struct BodyRecord : PhysicsRecord {
  RigidBody* component = nullptr;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::unique_ptr<btRigidBody> body;
  bool needsBuild = true;
  // A sphere around the body's shapes, in the body's frame: rays that pass it by are not asked of Bullet.
  btVector3 boundCentre{0, 0, 0};
  float boundRadius = 0;
  float boundOffset = 0;  // the sphere's centre's distance from the centre of mass
  // The body's one box, when its shape is just that (every car's), and where it sits in the body's frame: rays
  // that pass it by are not asked of Bullet either.
  const btBoxShape* soleBox = nullptr;
  btTransform soleBoxPose = btTransform::getIdentity();
  // The object's local pose as the world last wrote it; any other value means it was moved by hand.
  Vec3 writtenPosition{};
  Quat writtenRotation{};
  Vec3 spawnPosition{};
  Quat spawnRotation{};
  float mass = 1;
};

struct ColliderRecord : PhysicsRecord {
  Collider* component = nullptr;
  BodyRecord* owner = nullptr;  // the body this collider is part of, or null (standalone)
  std::unique_ptr<btCollisionObject> standalone;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> triangles;
  std::vector<float> vertexData;
  std::vector<int> indexData;
  uint64_t placedVersion = 0;  // the object's WorldVersion when its pose was last compared with the placed one
  Vec3 placedPosition{};
  Quat placedRotation{};
  bool built = false;
  bool failed = false;  // bad shape data: logged once, kept out of the world
};

/// Bullet's closest ray hit on solid objects (never a trigger, by group), precise on boxes.
struct SolidRayCallback : btCollisionWorld::ClosestRayResultCallback {
  SolidRayCallback(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {
    m_collisionFilterGroup = kGroupDynamic;
    m_collisionFilterMask = kSolidMask;
    // The default sub-simplex cast is off by centimetres on large boxes; wheels need better.
    m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }
};

struct PhysicsWorld::Impl {
  Impl(PhysicsWorld& owner, const PhysicsWorldSettings& settings);
  ~Impl();

  PhysicsWorld& owner;
  btDefaultCollisionConfiguration configuration;
  MeshContacts meshContacts;
  ContactShortcuts contactShortcuts;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

  std::vector<std::unique_ptr<BodyRecord>> bodies;         // registration order
  std::vector<std::unique_ptr<ColliderRecord>> colliders;  // registration order
  bool dirty = false;
  uint64_t nextSerial = 1;
  std::set<std::pair<uint64_t, uint64_t>> touching;  // (trigger serial, body serial) in contact last step
  SolidRays rays;

  /// Closest solid hit of the segment (wheels, Raycast), skipping one Bullet object and one scene object.
  bool CastSolid(Vec3 from, Vec3 to, const btCollisionObject* ignoreBody, const Object* ignoreObject, SolidHit& hit) {
    Flush();
    return rays.Cast(colliders, bodies, from, to, ignoreBody, ignoreObject, hit);
  }

  void AddBody(RigidBody& body);
  void RemoveBody(RigidBody& body);
  void AddCollider(Collider& collider);
  void RemoveCollider(Collider& collider);
  /// Builds what registration changed; cheap when nothing did.
  void Flush();
  BodyRecord* Find(const RigidBody& body) const;
  btRigidBody* BulletBody(const RigidBody& body);
  void TakeMovedObjects();
  void WriteBackPoses();
  void WriteBack(BodyRecord& r);
  void DeliverTriggerEntries();
  void CatchFallen();
  void Teleport(BodyRecord& r, Vec3 position, Quat rotation, bool keepVelocity);

 private:
  BodyRecord* OwnerOf(const Collider& c) const;
  void BuildBody(BodyRecord& r);
  void BuildStandalone(ColliderRecord& r);
  std::unique_ptr<btCollisionShape> MakeShape(ColliderRecord& r, Vec3 scale);
  void RemoveStandalone(ColliderRecord& r);
  void RemoveBulletBody(BodyRecord& r);
};

}  // namespace engine
