#include "platform/physics/mesh_contacts.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>

#include <initializer_list>
#include <new>

#include "platform/physics/solid_rays.h"

namespace engine {

namespace {

/// Bullet's triangle callback behind separating-axis tests: a triangle goes on to GJK only when the convex
/// shape reaches within contact distance of the triangle's plane and of the three slabs beyond its edges.
/// The tests are conservative (a shape clear of the triangle along any axis is clear of it), so the contacts
/// found are exactly Bullet's. Most triangles a car's bounds overlap fail the plane test; most of the rest,
/// those whose plane runs through the car beside it, fail an edge's.
ATTRIBUTE_ALIGNED16(class) PlaneCulledTriangles : public btConvexTriangleCallback {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  using btConvexTriangleCallback::btConvexTriangleCallback;

  btTransform convexInMesh;
  const btConvexShape* convex = nullptr;
  btScalar reach = 0;  ///< metres from a triangle's plane within which a contact can be made

  /// Whether the shape and the triangle lie more than `reach` apart along the unit axis (in the mesh's frame).
  bool Clear(const btVector3& axis, const btVector3* triangle) const {
    btScalar a = axis.dot(triangle[0]), b = axis.dot(triangle[1]), c = axis.dot(triangle[2]);
    btScalar lo = btMin(a, btMin(b, c)), hi = btMax(a, btMax(b, c));
    btVector3 local = axis * convexInMesh.getBasis();  // the axis in the shape's frame
    if (axis.dot(convexInMesh(convex->localGetSupportingVertex(-local))) > hi + reach) return true;
    return axis.dot(convexInMesh(convex->localGetSupportingVertex(local))) < lo - reach;
  }

  void processTriangle(btVector3 * triangle, int partId, int triangleIndex) override {
    btVector3 n = (triangle[1] - triangle[0]).cross(triangle[2] - triangle[0]);
    btScalar length2 = n.length2();
    if (length2 > btScalar(1e-12)) {
      n /= btSqrt(length2);
      if (Clear(n, triangle)) return;
      for (int i = 0; i < 3; ++i) {
        btVector3 out = (triangle[(i + 1) % 3] - triangle[i]).cross(n);
        btScalar l2 = out.length2();
        if (l2 > btScalar(1e-12) && Clear(out / btSqrt(l2), triangle)) return;
      }
    }
    btConvexTriangleCallback::processTriangle(triangle, partId, triangleIndex);
  }
};

/// Bullet's convex-against-concave algorithm (discrete contacts) with the culled callback.
ATTRIBUTE_ALIGNED16(class) PlaneCulledConvexConcave : public btActivatingCollisionAlgorithm {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  PlaneCulledConvexConcave(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                           const btCollisionObjectWrapper* body1, bool swapped, const SolidRays* heights)
      : btActivatingCollisionAlgorithm(ci, body0, body1),
        triangles_(ci.m_dispatcher1, body0, body1, swapped),
        swapped_(swapped),
        heights_(heights) {}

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
    // No triangle's bounds reach the shape's: the walk would find none.
    if (!heights_ || !heights_->ClearAbove(meshWrap->getCollisionObject(), meshWrap->getWorldTransform(),
                                           triangles_.getAabbMin(), triangles_.getAabbMax()))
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
  const SolidRays* heights_;
};

template <bool kSwapped>
struct CreatePlaneCulled : btCollisionAlgorithmCreateFunc {
  const SolidRays* heights = nullptr;
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override {
    // Not from the dispatcher's pool, whose blocks are sized for Bullet's own algorithms; the dispatcher
    // frees memory from outside its pool with btAlignedFree.
    void* memory = btAlignedAlloc(sizeof(PlaneCulledConvexConcave), 16);
    return new (memory) PlaneCulledConvexConcave(ci, body0, body1, kSwapped, heights);
  }
};

}  // namespace

MeshContacts::MeshContacts() : direct_(new CreatePlaneCulled<false>), swapped_(new CreatePlaneCulled<true>) {}

MeshContacts::~MeshContacts() {
  delete direct_;
  delete swapped_;
}

void MeshContacts::Register(btCollisionDispatcher& dispatcher, const SolidRays* heights) {
  static_cast<CreatePlaneCulled<false>*>(direct_)->heights = heights;
  static_cast<CreatePlaneCulled<true>*>(swapped_)->heights = heights;
  for (int convex : {BOX_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE}) {
    dispatcher.registerCollisionCreateFunc(convex, TRIANGLE_MESH_SHAPE_PROXYTYPE, direct_);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, convex, swapped_);
  }
}

}  // namespace engine
