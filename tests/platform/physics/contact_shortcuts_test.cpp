// The contact shortcuts (one-child compounds, the cached walk of a mesh's tree) must leave a simulation exactly as
// Bullet's own algorithms do: the same poses, bit for bit, step after step.
#include "platform/physics/contact_shortcuts.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/physics/mesh_contacts.h"

namespace {

/// Bodies sliding, tumbling and bumping over a bumpy triangle mesh with a wall, past a static box and a trigger.
struct Scene {
  explicit Scene(bool shortcuts) {
    if (shortcuts) {
      meshContacts.Register(dispatcher);
      contactShortcuts.Register(dispatcher);
    }
    world.setGravity(btVector3(0, -9.81f, 0));
    // 24 x 24 squares of 2 m, every other vertex raised, and a wall along x = 24.
    for (int z = 0; z <= 24; ++z)
      for (int x = 0; x <= 24; ++x) vertices.emplace_back(x * 2.0f - 24, ((x + z) % 2) * 0.25f, z * 2.0f - 24);
    for (int z = 0; z < 24; ++z)
      for (int x = 0; x < 24; ++x) {
        int a = z * 25 + x;
        indices.insert(indices.end(), {a, a + 25, a + 1, a + 1, a + 25, a + 26});
      }
    int w = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), {{24, 0, -24}, {24, 0, 24}, {24, 3, -24}, {24, 3, 24}});
    indices.insert(indices.end(), {w, w + 2, w + 1, w + 1, w + 2, w + 3});
    array = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(indices.size() / 3), indices.data(),
                                                         3 * sizeof(int), static_cast<int>(vertices.size()),
                                                         &vertices[0].m_floats[0], sizeof(btVector3));
    mesh = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, true);
    AddStatic(mesh.get(), btTransform::getIdentity());
    block = std::make_unique<btBoxShape>(btVector3(1, 0.5f, 1));
    AddStatic(block.get(), btTransform(btQuaternion(btVector3(0, 1, 0), 0.5f), btVector3(4, 0.5f, 10)));
    trigger = std::make_unique<btCollisionObject>();
    trigger->setCollisionShape(block.get());
    trigger->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(-6, 1, 2)));
    trigger->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
    world.addCollisionObject(trigger.get(), 16, 1);

    // Car-like bodies: one box raised above the centre of mass, one hull, and a compound of two boxes (Bullet's
    // own compound algorithm), thrown across the mesh at different speeds and spins.
    box = std::make_unique<btBoxShape>(btVector3(0.9f, 0.3f, 2.1f));
    std::vector<btVector3> points;
    for (float x : {-0.9f, 0.9f})
      for (float y : {-0.3f, 0.4f})
        for (float z : {-2.1f, 2.1f}) points.emplace_back(x * (y > 0 ? 0.7f : 1.0f), y, z);
    hull =
        std::make_unique<btConvexHullShape>(&points[0].m_floats[0], static_cast<int>(points.size()), sizeof(btVector3));
    const btTransform raised(btQuaternion::getIdentity(), btVector3(0, 0.35f, 0));
    AddBody({{box.get(), raised}}, {-14, 1.2f, -14}, {9, 0, 11}, {0, 1.5f, 0});
    AddBody({{hull.get(), raised}}, {-10, 1.5f, 6}, {14, 0, -3}, {2, 0, 1});
    AddBody({{box.get(), raised}, {box.get(), btTransform(btQuaternion::getIdentity(), btVector3(0, 0.9f, 1))}},
            {10, 2, -12}, {-6, 0, 12}, {0, -1, 0.5f});
    AddBody({{box.get(), btTransform(btQuaternion(btVector3(1, 0, 0), 0.3f), btVector3(0.1f, 0.2f, 0))}},
            {-2, 1.5f, -2}, {3, 0, 16}, {0, 0, 0});  // through the trigger, into the block and the wall
  }

  ~Scene() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    for (auto& s : statics) world.removeCollisionObject(s.get());
    world.removeCollisionObject(trigger.get());
  }

  void AddStatic(btCollisionShape* shape, const btTransform& pose) {
    auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, shape));
    body->setWorldTransform(pose);
    world.addRigidBody(body.get(), 2, 1);
    statics.push_back(std::move(body));
  }

  struct Child {
    btCollisionShape* shape;
    btTransform pose;
  };
  void AddBody(std::vector<Child> children, btVector3 at, btVector3 velocity, btVector3 spin) {
    auto compound = std::make_unique<btCompoundShape>();
    for (const Child& c : children) compound->addChildShape(c.pose, c.shape);
    btVector3 inertia;
    compound->calculateLocalInertia(1200, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(1200, nullptr, compound.get(), inertia);
    info.m_startWorldTransform = btTransform(btQuaternion(btVector3(0, 1, 0), 0.2f), at);
    auto body = std::make_unique<btRigidBody>(info);
    body->setLinearVelocity(velocity);
    body->setAngularVelocity(spin);
    body->setActivationState(DISABLE_DEACTIVATION);
    body->setCcdMotionThreshold(0.2f);
    body->setCcdSweptSphereRadius(0.2f);
    world.addRigidBody(body.get(), 1, -1);
    compounds.push_back(std::move(compound));
    bodies.push_back(std::move(body));
  }

  btDefaultCollisionConfiguration configuration;
  engine::MeshContacts meshContacts;
  engine::ContactShortcuts contactShortcuts;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  std::vector<btVector3> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> mesh;
  std::unique_ptr<btBoxShape> block, box;
  std::unique_ptr<btConvexHullShape> hull;
  std::unique_ptr<btCollisionObject> trigger;
  std::vector<std::unique_ptr<btRigidBody>> statics, bodies;
  std::vector<std::unique_ptr<btCompoundShape>> compounds;
};

TEST(ContactShortcuts, LeaveEveryPoseAsBulletsOwnAlgorithmsDoStepAfterStep) {
  Scene bullet(false), shortcuts(true);
  int contacts = 0;
  for (int step = 0; step < 420; ++step) {
    if (step == 240) {
      // A compound given another child mid-run: from there on Bullet's own algorithm, started afresh.
      for (Scene* s : {&bullet, &shortcuts}) {
        s->compounds[0]->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.6f, -1)), s->box.get());
        btVector3 inertia;
        s->compounds[0]->calculateLocalInertia(1200, inertia);
        s->bodies[0]->setMassProps(1200, inertia);
      }
    }
    bullet.world.stepSimulation(1.0f / 60, 0, 1.0f / 60);
    shortcuts.world.stepSimulation(1.0f / 60, 0, 1.0f / 60);
    ASSERT_EQ(shortcuts.dispatcher.getNumManifolds(), bullet.dispatcher.getNumManifolds()) << "step " << step;
    for (int m = 0; m < shortcuts.dispatcher.getNumManifolds(); ++m)
      contacts += shortcuts.dispatcher.getManifoldByIndexInternal(m)->getNumContacts();
    for (size_t b = 0; b < bullet.bodies.size(); ++b) {
      const btTransform &expected = bullet.bodies[b]->getWorldTransform(),
                        &got = shortcuts.bodies[b]->getWorldTransform();
      ASSERT_EQ(std::memcmp(&expected, &got, sizeof(btTransform)), 0)
          << "body " << b << " at step " << step << ": (" << got.getOrigin().x() << ", " << got.getOrigin().y() << ", "
          << got.getOrigin().z() << ") against (" << expected.getOrigin().x() << ", " << expected.getOrigin().y()
          << ", " << expected.getOrigin().z() << ")";
    }
  }
  // The run means something only if the bodies kept touching things along the way.
  EXPECT_GT(contacts, 2000);
}

}  // namespace
