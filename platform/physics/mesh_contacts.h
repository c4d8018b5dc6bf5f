// Contacts of convex shapes (the cars' boxes and hulls) against triangle meshes (road, walls), as Bullet finds
// them, but each triangle the convex shape lies clear of along its normal or an edge is passed over before Bullet's GJK
// runs on it: a car over a road overlaps the bounds of many triangles it does not touch.
#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

namespace engine {

/// Puts the plane-culled convex-against-mesh contacts into the dispatcher for boxes and convex hulls; the
/// dispatcher keeps pointers to the returned functions, which must outlive it.
class MeshContacts {
 public:
  MeshContacts();
  ~MeshContacts();
  MeshContacts(const MeshContacts&) = delete;
  MeshContacts& operator=(const MeshContacts&) = delete;
  void Register(btCollisionDispatcher& dispatcher);

 private:
  btCollisionAlgorithmCreateFunc* direct_;
  btCollisionAlgorithmCreateFunc* swapped_;
};

}  // namespace engine
