// Contacts of a compound shape of one child (a car's body: one box or hull about its centre of mass) against
// any shape but another compound, as Bullet's compound algorithm finds them, step for step and point for
// point, without its general machinery: a tree of one leaf walked with a stack, each bound worked out twice
// and a list of manifolds built to refresh one. Every car meets the road, the walls and the ground each step
// this way, which made that machinery a tenth of a race's physics.
#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

namespace engine {

/// Puts the one-child compound algorithm into the dispatcher (compounds of more children, and compound
/// against compound, keep Bullet's); the dispatcher keeps pointers to the returned functions, which must
/// outlive it.
class CompoundContacts {
 public:
  CompoundContacts();
  ~CompoundContacts();
  CompoundContacts(const CompoundContacts&) = delete;
  CompoundContacts& operator=(const CompoundContacts&) = delete;
  void Register(btCollisionDispatcher& dispatcher);

 private:
  btCollisionAlgorithmCreateFunc* direct_;
  btCollisionAlgorithmCreateFunc* swapped_;
};

}  // namespace engine
