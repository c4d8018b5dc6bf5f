// The culled convex-against-mesh contacts must be Bullet's own, point for point, whatever the pose.
#include "platform/physics/mesh_contacts.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A copy of one manifold point in world space. Copies are needed because the manifolds go away
// with the dispatcher when Collide returns.
struct Contact {
  btVector3 onA, onB;
  btScalar distance;
};

/// One convex shape posed over a bumpy triangle mesh, collided once; the manifold's points.
std::vector<Contact> Collide(bool culled, const btConvexShape& convex, const btTransform& pose) {
  // Everything is built anew for each call, so no cached contact from an earlier pose can leak in.
  // The declaration order matters: the world keeps pointers to the dispatcher and broadphase, so
  // it must be destroyed before them.
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  engine::MeshContacts contacts;
  if (culled) contacts.Register(dispatcher);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);

  // A 6 x 6 grid of 2 m squares with every other vertex raised, and a wall standing at x = 6.
  std::vector<btVector3> v;
  std::vector<int> idx;
  for (int z = 0; z <= 6; ++z)
    for (int x = 0; x <= 6; ++x) v.emplace_back(x * 2.0f - 6, ((x + z) % 2) * 0.3f, z * 2.0f - 6);
  for (int z = 0; z < 6; ++z)
    for (int x = 0; x < 6; ++x) {
      // Rows are 7 vertices long, so a + 7 is the neighbour in the next row. For x = 1, z = 0 the
      // square becomes triangles (1, 8, 2) and (2, 8, 9).
      int a = z * 7 + x;
      idx.insert(idx.end(), {a, a + 7, a + 1, a + 1, a + 7, a + 8});
    }
  // Taken before the insert: the grid fills 0 to 48, so w is 49 and the wall uses 49 to 52.
  int w = static_cast<int>(v.size());
  v.insert(v.end(), {{6, 0, -6}, {6, 0, 6}, {6, 3, -6}, {6, 3, 6}});
  idx.insert(idx.end(), {w, w + 2, w + 1, w + 1, w + 2, w + 3});
  // Bullet keeps these pointers instead of copying, so v and idx must be complete by now, must not
  // grow afterwards and must outlive the mesh shape.
  btTriangleIndexVertexArray array(static_cast<int>(idx.size() / 3), idx.data(), 3 * sizeof(int),
                                   static_cast<int>(v.size()), &v[0].m_floats[0], sizeof(btVector3));
  btBvhTriangleMeshShape mesh(&array, true, true);
  btCollisionObject ground;
  ground.setCollisionShape(&mesh);
  world.addCollisionObject(&ground);

  // The convex shape inside a compound, as a car's colliders are.
  btCompoundShape compound;
  // The child sits 0.1 above the body's origin. A pose at y = 0.55 therefore puts the box's
  // underside at 0.55 + 0.1 - 0.35 = 0.30, level with the raised vertices.
  compound.addChildShape(btTransform(btQuaternion(0, 0, 0, 1), btVector3(0, 0.1f, 0)),
                         const_cast<btConvexShape*>(&convex));
  btCollisionObject body;
  body.setCollisionShape(&compound);
  body.setWorldTransform(pose);
  world.addCollisionObject(&body);

  world.performDiscreteCollisionDetection();
  std::vector<Contact> out;
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& p = m->getContactPoint(j);
      out.push_back({p.getPositionWorldOnA(), p.getPositionWorldOnB(), p.getDistance()});
    }
  }
  // Both objects are destroyed before the world, which would otherwise still hold pointers to them
  // in its own destructor.
  world.removeCollisionObject(&body);
  world.removeCollisionObject(&ground);
  return out;
}

TEST(MeshContacts, FindExactlyBulletsContactsInEveryPose) {
  btBoxShape box(btVector3(1.0f, 0.35f, 2.2f));
  std::vector<btVector3> points;
  for (float x : {-0.9f, 0.9f})
    for (float y : {-0.3f, 0.4f})
      for (float z : {-2.1f, 2.1f}) points.emplace_back(x * (y > 0 ? 0.7f : 1.0f), y, z);
  btConvexHullShape hull(&points[0].m_floats[0], static_cast<int>(points.size()), sizeof(btVector3));
  // Several poses straddle a limit. For the box, y = 0.565 leaves a gap of 0.015 over the bumps
  // and 0.585 one of 0.035. At the wall's end (z = 6), a centre at 8.19 puts the box's face at
  // 5.99, just overlapping, and 8.215 puts it at 6.015, just clear.
  struct Pose {
    const char* what;
    btVector3 at;
    btQuaternion rotation;
  } poses[] = {
      {"resting on the bumps", {0.3f, 0.55f, 0.4f}, btQuaternion(0, 0, 0, 1)},
      {"sunk into the bumps", {0.3f, 0.3f, 0.4f}, btQuaternion(0, 0, 0, 1)},
      {"just within contact distance", {0.3f, 0.565f, 0.4f}, btQuaternion(0, 0, 0, 1)},
      {"just beyond contact distance", {0.3f, 0.585f, 0.4f}, btQuaternion(0, 0, 0, 1)},
      {"tilted, one corner within contact distance", {0.3f, 0.9f, 0.4f}, btQuaternion(btVector3(1, 0, 1), 0.4f)},
      {"a hand's breadth above", {0.3f, 0.8f, 0.4f}, btQuaternion(0, 0, 0, 1)},
      {"rolled onto its side", {-1.0f, 0.8f, 1.0f}, btQuaternion(btVector3(0, 0, 1), 1.2f)},
      {"pitched and yawed", {1.5f, 0.7f, -1.0f}, btQuaternion(0.7f, 0.3f, 0.1f)},
      {"upside down", {0.0f, 0.6f, 0.0f}, btQuaternion(btVector3(1, 0, 0), 3.14159f)},
      {"against the wall", {5.2f, 1.2f, 0.0f}, btQuaternion(btVector3(0, 1, 0), 0.4f)},
      {"at the wall's end, touching", {6.0f, 1.2f, 8.19f}, btQuaternion(0, 0, 0, 1)},
      {"past the wall's end", {6.0f, 1.2f, 8.215f}, btQuaternion(0, 0, 0, 1)},
      {"through the wall", {6.1f, 1.2f, 0.0f}, btQuaternion(btVector3(0, 1, 0), 1.2f)},
      {"beneath the ground", {0.3f, -0.5f, 0.4f}, btQuaternion(0, 0, 0, 1)},
  };
  for (const btConvexShape* shape : {static_cast<const btConvexShape*>(&box), static_cast<const btConvexShape*>(&hull)})
    for (const Pose& p : poses) {
      btTransform pose(p.rotation, p.at);
      std::vector<Contact> bullet = Collide(false, *shape, pose), culled = Collide(true, *shape, pose);
      SCOPED_TRACE(std::string(p.what) + (shape == &box ? " (box)" : " (hull)"));
      // Must be an ASSERT: the loop below indexes both lists by Bullet's count.
      ASSERT_EQ(culled.size(), bullet.size());
      for (size_t i = 0; i < bullet.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
          // Exact equality on purpose, with no tolerance. A manifold keeps at most four points and
          // which ones survive can depend on the order they arrive in, so culling may drop
          // triangles without contacts but must not reorder the rest.
          EXPECT_EQ(culled[i].onA[k], bullet[i].onA[k]) << "point " << i << " on the shape, axis " << k;
          EXPECT_EQ(culled[i].onB[k], bullet[i].onB[k]) << "point " << i << " on the mesh, axis " << k;
        }
        EXPECT_EQ(culled[i].distance, bullet[i].distance) << "point " << i;
      }
    }
}

}  // namespace
