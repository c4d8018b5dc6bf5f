#include "platform/physics/contact_shortcuts.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMeshShape.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <new>

namespace engine {

namespace {

/// A box in the shape's own frame that its bounds contain wherever it is placed, for the shapes whose bounds are a
/// local box turned into place (btTransformAabb); false for any other shape.
bool InnerBox(const btCollisionShape* shape, btVector3& lo, btVector3& hi) {
  switch (shape->getShapeType()) {
    case TRIANGLE_MESH_SHAPE_PROXYTYPE: {
      const auto* mesh = static_cast<const btTriangleMeshShape*>(shape);
      lo = mesh->getLocalAabbMin();
      hi = mesh->getLocalAabbMax();
      return true;
    }
    case BOX_SHAPE_PROXYTYPE:
      hi = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithoutMargin();
      lo = -hi;
      return true;
    case CONVEX_HULL_SHAPE_PROXYTYPE:
      // Its cached bounds are those of its points; the shape's own bounds add its margin around them.
      shape->getAabb(btTransform::getIdentity(), lo, hi);
      lo += btVector3(1, 1, 1) * shape->getMargin();
      hi -= btVector3(1, 1, 1) * shape->getMargin();
      return true;
    default:
      return false;
  }
}

/// Whether the point lies inside the box by more than `slack` on every side.
bool Inside(const btVector3& p, const btVector3& lo, const btVector3& hi, btScalar slack) {
  for (int axis = 0; axis < 3; ++axis)
    if (!(p[axis] > lo[axis] + slack && p[axis] < hi[axis] - slack)) return false;
  return true;
}

/// Bullet's btCompoundCollisionAlgorithm for a compound of one child with its tree of bounds, the same steps
/// in the same order on the same numbers: the child's manifolds refreshed first, the other shape's bounds in
/// the compound's frame against the child's leaf, the child's bounds in the world against the other's, the
/// child's algorithm made when they first overlap and dropped (with its manifold) once they no longer do.
/// What it leaves out is only repeated work, each bound worked out once a step instead of twice, and the bounds
/// where their overlaps are certain: a point inside the child and inside the other shape's own box lies in all
/// four bounds (a car over the road's and the walls' meshes, or in a trigger).
ATTRIBUTE_ALIGNED16(class) OneChildCompound : public btActivatingCollisionAlgorithm {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  OneChildCompound(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                   const btCollisionObjectWrapper* body1, bool swapped)
      : btActivatingCollisionAlgorithm(ci, body0, body1), swapped_(swapped), sharedManifold_(ci.m_manifold) {
    const btCompoundShape* compound = CompoundOf(body0, body1);
    revision_ = compound->getUpdateRevision();
    // A point deep inside the child (the middle of its own box), in the compound's frame.
    btVector3 lo, hi;
    if (InnerBox(compound->getChildShape(0), lo, hi) && (hi - lo).minAxis() >= 0 &&
        (hi - lo)[(hi - lo).minAxis()] > btScalar(0.04)) {
      inChild_ = compound->getChildTransform(0)((lo + hi) * btScalar(0.5));
      hasInChild_ = true;
    }
    const btCollisionObjectWrapper* other = swapped ? body0 : body1;
    otherHasBox_ = InnerBox(other->getCollisionShape(), otherLo_, otherHi_);
  }

  ~OneChildCompound() override {
    Free(general_);
    Free(child_);
  }

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* resultOut) override {
    if (general_) return general_->processCollision(body0, body1, info, resultOut);
    const btCollisionObjectWrapper* compoundWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* otherWrap = swapped_ ? body0 : body1;
    const btCompoundShape* compound = CompoundOf(body0, body1);
    if (compound->getUpdateRevision() != revision_) {
      // Its children changed: Bullet's own algorithm from here on, started as Bullet would start again.
      Free(child_);
      btCollisionAlgorithmConstructionInfo ci(m_dispatcher, 0);
      ci.m_manifold = sharedManifold_;
      void* memory = m_dispatcher->allocateCollisionAlgorithm(sizeof(btCompoundCollisionAlgorithm));
      general_ = new (memory) btCompoundCollisionAlgorithm(ci, body0, body1, swapped_);
      return general_->processCollision(body0, body1, info, resultOut);
    }

    if (child_) {
      manifolds_.resize(0);
      child_->getAllContactManifolds(manifolds_);
      for (int m = 0; m < manifolds_.size(); ++m)
        if (manifolds_[m]->getNumContacts()) {
          resultOut->setPersistentManifold(manifolds_[m]);
          resultOut->refreshContactPoints();
          resultOut->setPersistentManifold(nullptr);
        }
      manifolds_.resize(0);
    }

    const btTransform& pose = compoundWrap->getWorldTransform();
    const btCollisionShape* other = otherWrap->getCollisionShape();
    const btCollisionShape* childShape = compound->getChildShape(0);
    const btTransform& childPose = compound->getChildTransform(0);
    const btScalar threshold = resultOut->m_closestPointDistanceThreshold;
    const btVector3 extra(threshold, threshold, threshold);
    btTransform childWorld;
    btVector3 childLo, childHi, otherLo, otherHi;
    bool bounded = false;  // childWorld and the four bounds are worked out
    auto bound = [&] {
      childWorld = pose * childPose;
      childShape->getAabb(childWorld, childLo, childHi);
      other->getAabb(otherWrap->getWorldTransform(), otherLo, otherHi);
      bounded = true;
    };

    // A point inside the child and well inside the other shape's own box lies in the child's leaf, in the other's
    // bounds in the compound's frame and in both bounds in the world: every test below passes.
    bool overlapping = false;
    if (hasInChild_ && otherHasBox_ && threshold >= 0) {
      const btVector3 centre = pose(inChild_);
      btVector3 inOther = otherWrap->getWorldTransform().invXform(centre);
      // A centimetre and a hundred-thousandth of the coordinates: more than the bounds' arithmetic rounds off.
      btVector3 far = centre.absolute();
      far.setMax(inOther.absolute());
      btScalar slack = btScalar(0.01) + btScalar(1e-5) * btMax(far.x(), btMax(far.y(), far.z()));
      overlapping = Inside(inOther, otherLo_, otherHi_, slack);
    }
    const btDbvtNode* leaf = compound->getDynamicAabbTree()->m_root;
    bool near = overlapping && leaf;
    if (!overlapping) {
      btVector3 lo, hi;
      other->getAabb(pose.inverse() * otherWrap->getWorldTransform(), lo, hi);
      lo -= extra;
      hi += extra;
      const ATTRIBUTE_ALIGNED16(btDbvtVolume) inCompound = btDbvtVolume::FromMM(lo, hi);
      near = leaf && Intersect(leaf->volume, inCompound);
    }
    if (near && (!gCompoundChildShapePairCallback || gCompoundChildShapePairCallback(other, childShape))) {
      if (overlapping)
        childWorld = pose * childPose;
      else
        bound();
      if (overlapping || TestAabbAgainstAabb2(childLo - extra, childHi + extra, otherLo, otherHi)) {
        btTransform preTransform = childPose;
        if (compoundWrap->m_preTransform) preTransform = preTransform * (*compoundWrap->m_preTransform);
        btCollisionObjectWrapper childWrap(compoundWrap, childShape, compoundWrap->getCollisionObject(), childWorld,
                                           preTransform, -1, 0);
        btCollisionAlgorithm* algorithm = nullptr;
        const bool once = threshold > 0;  // a closest-points query: an algorithm of its own, dropped after
        if (once) {
          algorithm = m_dispatcher->findAlgorithm(&childWrap, otherWrap, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
        } else {
          if (!child_)
            child_ = m_dispatcher->findAlgorithm(&childWrap, otherWrap, sharedManifold_, BT_CONTACT_POINT_ALGORITHMS);
          algorithm = child_;
        }
        const bool first = resultOut->getBody0Internal() == compoundWrap->getCollisionObject();
        const btCollisionObjectWrapper* kept = first ? resultOut->getBody0Wrap() : resultOut->getBody1Wrap();
        if (first) {
          resultOut->setBody0Wrap(&childWrap);
          resultOut->setShapeIdentifiersA(-1, 0);
        } else {
          resultOut->setBody1Wrap(&childWrap);
          resultOut->setShapeIdentifiersB(-1, 0);
        }
        algorithm->processCollision(&childWrap, otherWrap, info, resultOut);
        if (resultOut->getBody0Internal() == compoundWrap->getCollisionObject())
          resultOut->setBody0Wrap(kept);
        else
          resultOut->setBody1Wrap(kept);
        if (once) Free(algorithm);
      }
    }

    if (child_ && !overlapping) {
      if (!bounded) bound();
      if (!TestAabbAgainstAabb2(childLo, childHi, otherLo, otherHi)) Free(child_);
    }
  }

  btScalar calculateTimeOfImpact(btCollisionObject * body0, btCollisionObject * body1, const btDispatcherInfo& info,
                                 btManifoldResult* resultOut) override {
    if (general_) return general_->calculateTimeOfImpact(body0, body1, info, resultOut);
    if (!child_) return 1;
    btCollisionObject* compoundObject = swapped_ ? body1 : body0;
    btCollisionObject* otherObject = swapped_ ? body0 : body1;
    const auto* compound = static_cast<const btCompoundShape*>(compoundObject->getCollisionShape());
    btTransform pose = compoundObject->getWorldTransform();
    compoundObject->setWorldTransform(pose * compound->getChildTransform(0));
    btScalar fraction = child_->calculateTimeOfImpact(compoundObject, otherObject, info, resultOut);
    compoundObject->setWorldTransform(pose);
    return btMin(fraction, btScalar(1));
  }

  void getAllContactManifolds(btManifoldArray & manifolds) override {
    if (general_)
      general_->getAllContactManifolds(manifolds);
    else if (child_)
      child_->getAllContactManifolds(manifolds);
  }

  static const btCompoundShape* CompoundOf(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                           bool swapped) {
    return static_cast<const btCompoundShape*>((swapped ? body1 : body0)->getCollisionShape());
  }

 private:
  const btCompoundShape* CompoundOf(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1)
      const {
    return CompoundOf(body0, body1, swapped_);
  }
  void Free(btCollisionAlgorithm * &algorithm) {
    if (!algorithm) return;
    algorithm->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(algorithm);
    algorithm = nullptr;
  }

  bool swapped_;
  btPersistentManifold* sharedManifold_;
  int revision_ = 0;
  bool hasInChild_ = false;
  btVector3 inChild_{0, 0, 0};  // a point two centimetres or more inside the child, in the compound's frame
  bool otherHasBox_ = false;
  btVector3 otherLo_, otherHi_;  // the other shape's inner box (InnerBox)
  btCollisionAlgorithm* child_ = nullptr;
  btCollisionAlgorithm* general_ = nullptr;  // Bullet's own, once the compound's children changed
  btManifoldArray manifolds_;
};

// Taken from the dispatcher's pool, as Bullet's compound algorithm is, so that the pool is used alike: its blocks
// fit the largest of Bullet's own algorithms (btDefaultCollisionConfiguration).
static_assert(sizeof(OneChildCompound) <=
              std::max({sizeof(btConvexConvexAlgorithm), sizeof(btConvexConcaveCollisionAlgorithm),
                        sizeof(btCompoundCollisionAlgorithm), sizeof(btCompoundCompoundCollisionAlgorithm)}));

template <bool kSwapped>
struct CreateOneChild : btCollisionAlgorithmCreateFunc {
  btCompoundCollisionAlgorithm::CreateFunc direct;
  btCompoundCollisionAlgorithm::SwappedCreateFunc swapped;
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override {
    const btCompoundShape* compound = OneChildCompound::CompoundOf(body0, body1, kSwapped);
    if (compound->getNumChildShapes() != 1 || !compound->getDynamicAabbTree())
      return kSwapped ? swapped.CreateCollisionAlgorithm(ci, body0, body1)
                      : direct.CreateCollisionAlgorithm(ci, body0, body1);
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(OneChildCompound));
    return new (memory) OneChildCompound(ci, body0, body1, kSwapped);
  }
};

}  // namespace

ContactShortcuts::ContactShortcuts()
    : compound_(new CreateOneChild<false>), swappedCompound_(new CreateOneChild<true>) {}

ContactShortcuts::~ContactShortcuts() {
  delete compound_;
  delete swappedCompound_;
}

void ContactShortcuts::Register(btCollisionDispatcher& dispatcher) {
  // Every pair of a compound and a shape that is not one goes to Bullet's compound algorithm by default.
  for (int other = 0; other < MAX_BROADPHASE_COLLISION_TYPES; ++other) {
    if (other == COMPOUND_SHAPE_PROXYTYPE) continue;
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, other, compound_);
    dispatcher.registerCollisionCreateFunc(other, COMPOUND_SHAPE_PROXYTYPE, swappedCompound_);
  }
}

}  // namespace engine
