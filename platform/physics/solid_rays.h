// Rays against everything solid in a physics world, for the many short rays of wheels (four per car per
// step) and the game's own Raycast. Static triangle meshes are looked up in a grid of their triangles
// across the ground, static boxes are met exactly, and bodies go through Bullet after a box test: Bullet's
// own world ray test walks its broadphase and each mesh's tree for every ray, which cost more than all
// the rest of a race's physics.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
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
  /// Whether `clear` holds for every triangle of `mesh` (one of the grid's) that Bullet's walk of the mesh's
  /// tree could report for the box `lo`..`hi` (in the mesh's frame, which `meshPose` places in the world): it is
  /// given each such triangle's corners in the mesh's frame, exactly as Bullet reads them, some more than once.
  /// False whenever that is not known for certain.
  /// `reach` is the distance within which `clear` keeps a triangle (it holds for every triangle that lies
  /// further than that from the box along the triangle's normal, which is not asked of it).
  template <class Clear>
  bool AllClear(const btCollisionObject* mesh, const btTransform& meshPose, const btVector3& lo, const btVector3& hi,
                float reach, Clear&& clear) const;

 private:
  struct Triangle {
    Vec3 a, e1, e2;   // a corner and its two edges
    uint32_t owner;   // index into owners_
    Vec3 lo, hi;      // bounds, widened by the slack the hit test allows at the edges
    uint32_t corner;  // for a mesh's triangle: where its three corners' indices start in the mesh's index list
    uint32_t cellX = 0, cellZ = 0;  // the first cell it lies in along x and z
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
    // A mesh's own vertices and indices, as handed to Bullet (the collider's, rebuilt only with the grid).
    const float* vertices = nullptr;
    const int* indices = nullptr;
  };
  // The grid's cells a box in a mesh's frame covers, widened by `slack` metres, and the mesh's place.
  struct Region {
    size_t slot;
    int ax, bx, az, bz;
    btVector3 lo, hi;  // the widened box in the world
  };
  /// Whether the box lies beyond `reach` of the triangle's plane, on either side, by far more than the rounding
  /// of any float test along the triangle's normal: true only for triangles of a clear shape (no slivers).
  static bool PlaneClear(const double (&corners)[3][3], const double (&lo)[3], const double (&hi)[3], double far,
                         double reach);
  bool Cover(const btCollisionObject* mesh, const btTransform& meshPose, const btVector3& lo, const btVector3& hi,
             float slack, Region& region) const;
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
  // Per mesh, how far beyond a box Bullet's walk of its tree may still report triangles: a few steps of the
  // tree's 16-bit bounds over the mesh's extent, metres.
  std::vector<float> meshReach_;
};

template <class Clear>
bool SolidRays::AllClear(const btCollisionObject* mesh, const btTransform& meshPose, const btVector3& lo,
                         const btVector3& hi, float reach, Clear&& clear) const {
  Region r;
  if (!Cover(mesh, meshPose, lo, hi, -1, r)) return false;
  const float wx0 = r.lo.x(), wy0 = r.lo.y(), wz0 = r.lo.z(), wx1 = r.hi.x(), wy1 = r.hi.y(), wz1 = r.hi.z();
  const double blo[3] = {lo.x(), lo.y(), lo.z()}, bhi[3] = {hi.x(), hi.y(), hi.z()};
  double far = 0;
  for (int i = 0; i < 3; ++i) far = std::max({far, std::fabs(blo[i]), std::fabs(bhi[i])});
  for (int z = r.az; z <= r.bz; ++z)
    for (int x = r.ax; x <= r.bx; ++x) {
      size_t cell = static_cast<size_t>(z) * nx_ + x;
      for (uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
        const Triangle& tr = triangles_[cellTriangles_[k]];
        const Owner& owner = owners_[tr.owner];
        if (owner.mesh != static_cast<int>(r.slot)) continue;
        // Each triangle once: in the first of its cells the box covers.
        if (x != std::max(r.ax, static_cast<int>(tr.cellX)) || z != std::max(r.az, static_cast<int>(tr.cellZ)))
          continue;
        if (tr.lo.x > wx1 || tr.hi.x < wx0 || tr.lo.y > wy1 || tr.hi.y < wy0 || tr.lo.z > wz1 || tr.hi.z < wz0)
          continue;
        btVector3 corners[3];
        double c[3][3];
        for (int i = 0; i < 3; ++i) {
          const float* v = owner.vertices + 3 * static_cast<size_t>(owner.indices[tr.corner + i]);
          corners[i] = btVector3(v[0], v[1], v[2]);
          for (int a = 0; a < 3; ++a) c[i][a] = v[a];
        }
        if (PlaneClear(c, blo, bhi, far, reach)) continue;
        if (!clear(corners)) return false;
      }
    }
  return true;
}

}  // namespace engine
