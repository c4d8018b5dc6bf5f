// Rays against everything solid in a physics world, for the many short rays of wheels (four per car per
// step) and the game's own Raycast. Static triangle meshes are looked up in a grid of their triangles
// across the ground, static boxes are met exactly, and bodies go through Bullet after a box test: Bullet's
// own world ray test walks its broadphase and each mesh's tree for every ray, which cost more than all
// the rest of a race's physics.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/math.h"

namespace engine {

class Object;
struct PhysicsRecord;
struct BodyRecord;
struct ColliderRecord;

/// The closest solid hit along a segment.
struct SolidHit {
  float fraction = 1;  ///< of the segment
  Vec3 point{};
  Vec3 normal{};  ///< unit, facing the segment's start
  const btCollisionObject* object = nullptr;
};

class SolidRays {
 public:
  /// Static colliders were added, removed or moved: the grid is made again before the next ray.
  void MarkStale() { stale_ = true; }
  /// Closest hit of the segment on any solid collider or body, skipping one Bullet object and one scene
  /// object (a body's or collider's). Triggers are never hit.
  bool Cast(const std::vector<std::unique_ptr<ColliderRecord>>& colliders,
            const std::vector<std::unique_ptr<BodyRecord>>& bodies, Vec3 from, Vec3 to,
            const btCollisionObject* ignoreBody, const Object* ignoreObject, SolidHit& hit);
  /// Triangles in the grid (for tests and benchmarks).
  size_t triangleCount() const { return triangles_.size(); }
  /// Whether the box `lo`..`hi` (in the frame `meshPose` places in the world) lies above the bounds of every
  /// triangle of the grid's meshes beneath it, `mesh` being one of them, so that no triangle of that mesh
  /// reaches it. False whenever that is not known for certain (the grid is out of date, `mesh` is not in it).
  bool ClearAbove(const btCollisionObject* mesh, const btTransform& meshPose, const btVector3& lo,
                  const btVector3& hi) const;

 private:
  struct Triangle {
    Vec3 a, e1, e2;  // a corner and its two edges
    uint32_t owner;  // index into owners_
    Vec3 lo, hi;     // bounds, widened by the slack the hit test allows at the edges
  };
  struct Box {
    btTransform transform;
    btTransform inverse;  // world to the box's frame, worked out once per rebuild
    btVector3 half;
    uint32_t owner;
    Vec3 lo, hi;  // its bounds in the world
  };
  struct Owner {
    const btCollisionObject* object;
    const Object* sceneObject;
    int mesh = -1;  // its place among the meshes in the grid; -1: not one of them
  };
  void Rebuild(const std::vector<std::unique_ptr<ColliderRecord>>& colliders);
  void CastGrid(Vec3 from, Vec3 dir, const Object* ignoreObject, SolidHit& hit) const;

  bool stale_ = true;
  std::vector<Owner> owners_;
  std::vector<Triangle> triangles_;
  std::vector<Box> boxes_;
  std::vector<const ColliderRecord*> otherStatics_;  // static shapes that are neither meshes nor boxes
  // The grid: square cells across x and z, each with its triangles (offsets into cellTriangles_) and the
  // height range they span.
  float cell_ = 4;  // metres
  float x0_ = 0, z0_ = 0;
  int nx_ = 0, nz_ = 0;
  std::vector<uint32_t> cellStart_;  // nx * nz + 1 offsets
  std::vector<uint32_t> cellTriangles_;
  std::vector<float> cellLow_, cellHigh_;
  // Per cell, the highest point of each mesh's triangles in it (meshes_ of them a cell), and the meshes.
  std::vector<float> cellMeshHigh_;
  std::vector<const btCollisionObject*> meshes_;
};

}  // namespace engine
