#include "platform/physics/mesh_contacts.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>

#include <initializer_list>
#include <new>

namespace engine {

namespace {

/// Bullet's triangle callback behind a separating-plane test: a triangle goes on to GJK only when the convex
/// shape reaches within contact distance of the triangle's plane. The test is conservative (a shape that
/// clears the plane clears the triangle), so the contacts found are exactly Bullet's.
ATTRIBUTE_ALIGNED16(class) PlaneCulledTriangles : public btConvexTriangleCallback {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  using btConvexTriangleCallback::btConvexTriangleCallback;

  btTransform convexInMesh;
  const btConvexShape* convex = nullptr;
  btScalar reach = 0;  ///< metres from a triangle's plane within which a contact can be made

  void processTriangle(btVector3 * triangle, int partId, int triangleIndex) override {
    btVector3 n = (triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]);
    btScalar length2 = n.length2();
    if (length2 > btScalar(1e-12)) {
      n /= btSqrt(length2);
      btVector3 local = n * convexInMesh.getBasis();  // the normal in the convex shape's frame
      btScalar plane = n.dot(triangle[0]);
      btScalar lowest = n.dot(convexInMesh(convex->localGetSupportingVertex(-local))) - plane;
      if (lowest > reach) return;
      btScalar highest = n.dot(convexInMesh(convex->localGetSupportingVertex(local))) - plane;
      if (highest < -reach) return;
    }
    btConvexTriangleCallback::processTriangle(triangle, partId, triangleIndex);
  }
};

/// Bullet's convex-against-concave algorithm (discrete contacts) with the culled callback.
ATTRIBUTE_ALIGNED16(class) PlaneCulledConvexConcave : public btActivatingCollisionAlgorithm {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  PlaneCulledConvexConcave(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                           const btCollisionObjectWrapper* body1, bool swapped)
      : btActivatingCollisionAlgorithm(ci, body0, body1),
        triangles_(ci.m_dispatcher1, body0, body1, swapped),
        swapped_(swapped) {}

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* resultOut) override {
    const btCollisionObjectWrapper* convexWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* meshWrap = swapped_ ? body0 : body1;
    if (!meshWrap->getCollisionShape()->isConcave() || !convexWrap->getCollisionShape()->isConvex()) return;
    const auto* mesh = static_cast<const btConcaveShape*>(meshWrap->getCollisionShape());
    btScalar triangleMargin = mesh->getMargin();
    resultOut->setPersistentManifold(triangles_.m_manifoldPtr);
    triangles_.setTimeStepAndCounters(triangleMargin, info, convexWrap, meshWrap, resultOut);
    triangles_.convex = static_cast<const btConvexShape*>(convexWrap->getCollisionShape());
    triangles_.convexInMesh = meshWrap->getWorldTransform().inverseTimes(convexWrap->getWorldTransform());
    // The triangle's margin, the distance at which contacts are kept, and a centimetre for rounding.
    triangles_.reach = triangleMargin + triangles_.m_manifoldPtr->getContactBreakingThreshold() +
                       resultOut->m_closestPointDistanceThreshold + btScalar(0.01);
    triangles_.m_manifoldPtr->setBodies(convexWrap->getCollisionObject(), meshWrap->getCollisionObject());
    mesh->processAllTriangles(&triangles_, triangles_.getAabbMin(), triangles_.getAabbMax());
    resultOut->refreshContactPoints();
    triangles_.clearWrapperData();
  }

  // Only discrete contacts are dispatched; fast bodies are swept by the world's own continuous test.
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*)
      override {
    return btScalar(1);
  }

  void getAllContactManifolds(btManifoldArray & manifolds) override {
    if (triangles_.m_manifoldPtr) manifolds.push_back(triangles_.m_manifoldPtr);
  }

 private:
  PlaneCulledTriangles triangles_;
  bool swapped_;
};

template <bool kSwapped>
struct CreatePlaneCulled : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override {
    // Not from the dispatcher's pool, whose blocks are sized for Bullet's own algorithms; the dispatcher
    // frees memory from outside its pool with btAlignedFree.
    void* memory = btAlignedAlloc(sizeof(PlaneCulledConvexConcave), 16);
    return new (memory) PlaneCulledConvexConcave(ci, body0, body1, kSwapped);
  }
};

}  // namespace

MeshContacts::MeshContacts() : direct_(new CreatePlaneCulled<false>), swapped_(new CreatePlaneCulled<true>) {}

MeshContacts::~MeshContacts() {
  delete direct_;
  delete swapped_;
}

void MeshContacts::Register(btCollisionDispatcher& dispatcher) {
  for (int convex : {BOX_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE}) {
    dispatcher.registerCollisionCreateFunc(convex, TRIANGLE_MESH_SHAPE_PROXYTYPE, direct_);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, convex, swapped_);
  }
}

}  // namespace engine
