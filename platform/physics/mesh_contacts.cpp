#include "platform/physics/mesh_contacts.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>

#include <initializer_list>
#include <new>
#include <vector>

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

/// Bullet's walk of a triangle mesh's tree (btBvhTriangleMeshShape::processAllTriangles), made cheaper for a shape
/// that moves a little each step: the tree's leaves a box a few metres larger than the shape's bounds overlaps are
/// gathered once, in the tree's order, and each step reports those of them that the walk itself would report (the
/// same test on the same 16-bit bounds: a leaf the walk reaches overlaps the query, and every leaf that overlaps it
/// is reached, since each node's bounds hold its children's), in that order, with the corners read as the walk
/// reads them. The leaves are gathered again once the shape's bounds leave the larger box.
class CachedTreeWalk {
 public:
  /// Reports the triangles the walk would report for the box `lo`..`hi` (the mesh's frame).
  void Walk(const btConcaveShape& shape, btTriangleCallback& callback, const btVector3& lo, const btVector3& hi) {
    // A tree of 16-bit bounds walked without a stack (the default); any other mesh is walked by Bullet.
    const auto* bvh = dynamic_cast<const btBvhTriangleMeshShape*>(&shape);
    btOptimizedBvh* tree = bvh ? const_cast<btBvhTriangleMeshShape*>(bvh)->getOptimizedBvh() : nullptr;
    if (!tree || !tree->isQuantized() || tree->getQuantizedNodeArray().size() == 0)
      return shape.processAllTriangles(&callback, lo, hi);
    const btBvhTriangleMeshShape& mesh = *bvh;
    unsigned short qlo[3], qhi[3];
    tree->quantizeWithClamp(qlo, lo, 0);
    tree->quantizeWithClamp(qhi, hi, 1);
    if (tree != tree_ || !Holds(qlo, qhi)) Gather(*tree, lo, hi);
    const btStridingMeshInterface& vertices = *mesh.getMeshInterface();
    for (const btQuantizedBvhNode* leaf : leaves_)
      if (testQuantizedAabbAgainstQuantizedAabb(qlo, qhi, leaf->m_quantizedAabbMin, leaf->m_quantizedAabbMax))
        Report(vertices, callback, leaf->getPartId(), leaf->getTriangleIndex());
  }

 private:
  bool Holds(const unsigned short* qlo, const unsigned short* qhi) const {
    for (int i = 0; i < 3; ++i)
      if (qlo[i] < gatheredLo_[i] || qhi[i] > gatheredHi_[i]) return false;
    return true;
  }

  void Gather(btOptimizedBvh& tree, const btVector3& lo, const btVector3& hi) {
    const btVector3 room(kRoom, kRoom, kRoom);
    tree.quantizeWithClamp(gatheredLo_, lo - room, 0);
    tree.quantizeWithClamp(gatheredHi_, hi + room, 1);
    tree_ = &tree;
    leaves_.clear();
    // Bullet's stackless walk over the nodes in their order, a subtree passed over when its bounds miss.
    const btQuantizedBvhNode* nodes = &tree.getQuantizedNodeArray()[0];
    const int end = nodes[0].isLeafNode() ? 1 : nodes[0].getEscapeIndex();
    for (int i = 0; i < end;) {
      const btQuantizedBvhNode& node = nodes[i];
      bool overlap = testQuantizedAabbAgainstQuantizedAabb(gatheredLo_, gatheredHi_, node.m_quantizedAabbMin,
                                                           node.m_quantizedAabbMax);
      if (node.isLeafNode() && overlap) leaves_.push_back(&node);
      i += overlap || node.isLeafNode() ? 1 : node.getEscapeIndex();
    }
  }

  /// What the walk's node callback does with a leaf (MyNodeOverlapCallback::processNode).
  void Report(const btStridingMeshInterface& mesh, btTriangleCallback& callback, int part, int index) {
    const unsigned char *vertexBase, *indexBase;
    int vertexCount, stride, indexStride, faceCount;
    PHY_ScalarType type, indexType;
    mesh.getLockedReadOnlyVertexIndexBase(&vertexBase, vertexCount, type, stride, &indexBase, indexStride, faceCount,
                                          indexType, part);
    const auto* face = reinterpret_cast<const unsigned int*>(indexBase + index * indexStride);
    const btVector3& scaling = mesh.getScaling();
    for (int j = 2; j >= 0; j--) {
      int vertex = indexType == PHY_SHORT     ? reinterpret_cast<const unsigned short*>(face)[j]
                   : indexType == PHY_INTEGER ? static_cast<int>(face[j])
                                              : reinterpret_cast<const unsigned char*>(face)[j];
      if (type == PHY_FLOAT) {
        const auto* v = reinterpret_cast<const float*>(vertexBase + vertex * stride);
        triangle_[j] = btVector3(v[0] * scaling.getX(), v[1] * scaling.getY(), v[2] * scaling.getZ());
      } else {
        const auto* v = reinterpret_cast<const double*>(vertexBase + vertex * stride);
        triangle_[j] = btVector3(btScalar(v[0]) * scaling.getX(), btScalar(v[1]) * scaling.getY(),
                                 btScalar(v[2]) * scaling.getZ());
      }
    }
    callback.processTriangle(triangle_, part, index);
    mesh.unLockReadOnlyVertexBase(part);
  }

  static constexpr btScalar kRoom = 2.5f;  // metres the gathered box reaches beyond the shape's bounds
  const btOptimizedBvh* tree_ = nullptr;
  unsigned short gatheredLo_[3] = {0, 0, 0}, gatheredHi_[3] = {0, 0, 0};
  std::vector<const btQuantizedBvhNode*> leaves_;
  btVector3 triangle_[3];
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
      walk_.Walk(*mesh, triangles_, triangles_.getAabbMin(), triangles_.getAabbMax());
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
  CachedTreeWalk walk_;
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
