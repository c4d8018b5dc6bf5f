// Shortcuts through Bullet's contact algorithms that leave their contacts exactly as they were, point for point and
// step for step. A compound shape of one child (a car's body: one box or hull about its centre of mass) against any
// shape but another compound goes without the compound algorithm's general machinery (a tree of one leaf walked
// with a stack, each bound worked out twice, a list of manifolds built to refresh one): every car meets the road,
// the walls and the ground each step this way, which made that machinery a tenth of a race's physics.
#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

namespace engine {

/// Puts the one-child compound algorithm into the dispatcher (compounds of more children, and compound against
/// compound, keep Bullet's), which keeps pointers to the functions that make it: they must outlive it.
class ContactShortcuts {
 public:
  ContactShortcuts();
  ~ContactShortcuts();
  ContactShortcuts(const ContactShortcuts&) = delete;
  ContactShortcuts& operator=(const ContactShortcuts&) = delete;
  void Register(btCollisionDispatcher& dispatcher);

 private:
  btCollisionAlgorithmCreateFunc* compound_;
  btCollisionAlgorithmCreateFunc* swappedCompound_;
};

}  // namespace engine
