// Contacts of convex shapes (the cars' boxes and hulls) against triangle meshes (road, walls), as Bullet finds
// them, but each triangle the convex shape lies clear of along its normal or an edge is passed over before Bullet's GJK
// runs on it: a car over a road overlaps the bounds of many triangles it does not touch. A shape above every
// triangle under it (most steps of a car on its wheels) skips the walk over the mesh's tree altogether.
#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

namespace engine {

class SolidRays;

/// Puts the plane-culled convex-against-mesh contacts into the dispatcher for boxes and convex hulls; the
/// dispatcher keeps pointers to the returned functions, which must outlive it.
class MeshContacts {
 public:
  MeshContacts();
  ~MeshContacts();
  MeshContacts(const MeshContacts&) = delete;
  MeshContacts& operator=(const MeshContacts&) = delete;
  /// `heights`, when given, is asked whether a shape lies clear above a mesh (it must outlive the dispatcher).
  void Register(btCollisionDispatcher& dispatcher, const SolidRays* heights = nullptr);

 private:
  btCollisionAlgorithmCreateFunc* direct_;
  btCollisionAlgorithmCreateFunc* swapped_;
};

}  // namespace engine
