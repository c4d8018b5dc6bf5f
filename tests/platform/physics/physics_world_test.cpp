/*
 * Checks the physics world through its public components: triggers, rigid bodies, static
 * colliders, forces and the handling of bad input. Each test sets up a small scene, advances it
 * with Tick or RunSeconds and compares the result with motion worked out by hand. Changes to the
 * scene reach the simulation on a tick, so counts and contacts are read after one, while velocity
 * set through a body can be read back at once. The Weightless fixture removes gravity and damping,
 * so that distance is simply speed times time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physics/testing/scenarios.h"

namespace engine {
namespace {

using testing::AddFlatGround;
using testing::RunSeconds;

/// Counts the trigger entries its object receives.
class EntryCounter : public Component {
 public:
  int entries = 0;
  std::string lastTrigger;

 protected:
  void OnTriggerEnter(Object& trigger) override {
    ++entries;
    lastTrigger = trigger.name();
  }
};

struct Weightless {
  Engine e;
  // Declared after e because its initializer installs the world into that engine; swapping the two
  // would use e before it exists.
  PhysicsWorld& world = PhysicsWorld::Install(e, {.gravity = {0, 0, 0}});
  Object& Ball(Vec3 at, Vec3 velocity) {
    Object& o = e.CreateObject("Ball");
    o.localPosition = at;
    auto& rb = o.AddComponent<RigidBody>();
    rb.linearDamping = 0;
    o.AddComponent<BoxCollider>().size = {1, 1, 1};
    o.AddComponent<EntryCounter>();
    // This tick brings the body into the world at rest, so the velocity set next acts on a live
    // body that is still exactly at its starting place.
    e.Tick(testing::kFrame);
    rb.SetVelocity(velocity);
    return o;
  }
  // The size is the full extent, centred on the given point: a depth of 3 at z = 10 spans 8.5 to
  // 11.5. No tick is run here, so the gate takes effect on the next one.
  Object& Gate(Vec3 at, Vec3 size, Quat rotation = {}) {
    Object& g = e.CreateObject("Gate");
    g.localPosition = at;
    g.localRotation = rotation;
    g.AddComponent<TriggerVolume>().size = size;
    return g;
  }
};

TEST(TriggerVolume, EntryFiresOncePerPassAndAgainOnTheWayBack) {
  Weightless w;
  w.Gate({0, 0, 10}, {6, 6, 3});
  Object& ball = w.Ball({0, 0, 0}, {0, 0, 8});
  auto* counter = ball.GetComponent<EntryCounter>();
  // The 1 m ball overlaps the gate while its centre is between z = 8 and 12. At 8 m/s that is from
  // 1.0 s to 1.5 s, about 30 steps that must yield a single entry.
  RunSeconds(w.e, 1.5f);  // inside the gate for several steps
  EXPECT_EQ(counter->entries, 1);
  EXPECT_EQ(counter->lastTrigger, "Gate");
  RunSeconds(w.e, 1.5f);  // through and out
  EXPECT_EQ(counter->entries, 1);
  EXPECT_NEAR(ball.Position().z, 8 * 3.0f, 0.5f) << "the gate does not slow the ball";
  ball.GetComponent<RigidBody>()->SetVelocity({0, 0, -8});
  RunSeconds(w.e, 3);
  EXPECT_EQ(counter->entries, 2);
}

TEST(TriggerVolume, MovesWithAParentMovedByHand) {
  Weightless w;
  Object& holder = w.e.CreateObject("Holder");
  Object& gate = w.e.CreateObject("Gate", &holder);
  gate.localPosition = {0, 0, 10};
  gate.AddComponent<TriggerVolume>().size = {6, 6, 3};
  Object& ball = w.Ball({20, 0, 0}, {0, 0, 8});
  RunSeconds(w.e, 0.2f);              // the gate stands 20 m to the side of the ball's way
  holder.localPosition = {20, 0, 0};  // and now in it, its own pose untouched
  // The ball was at z = 1.6 when the gate moved and ends near 13.6, so it crosses the gate's whole
  // depth at the new place.
  RunSeconds(w.e, 1.5f);
  EXPECT_EQ(ball.GetComponent<EntryCounter>()->entries, 1);
}

TEST(TriggerVolume, BoundingBoxOverlapWithoutContactIsNoEntry) {
  // A thin gate turned 45° along the line z = -x: its bounding box reaches to x, z = ±7.1, so the
  // ball ends up deep inside the box at (5.5, 2.8) while nearly 6 m away from the gate itself.
  Weightless w;
  w.Gate({0, 0, 0}, {20, 6, 0.5f}, Quat::AxisAngle({0, 1, 0}, 45 * kDegToRad));
  Object& ball = w.Ball({5.5f, 0, 10}, {0, 0, -8});
  RunSeconds(w.e, 0.9f);
  // Guards the next check: zero entries would prove nothing if the ball had not yet reached the
  // bounding box.
  ASSERT_LT(ball.Position().z, 4);
  EXPECT_EQ(ball.GetComponent<EntryCounter>()->entries, 0);
  // Going on through the gate itself is an entry.
  RunSeconds(w.e, 1.5f);
  // On x = 5.5 the gate's centre plane is at z = -5.5, which the ball reaches after 15.5 / 8,
  // about 1.9 s of the 2.4 s run so far.
  EXPECT_EQ(ball.GetComponent<EntryCounter>()->entries, 1);
}

TEST(TriggerVolume, WheelRaysAndRaycastsPassThroughTriggers) {
  Engine e;
  PhysicsWorld& world = PhysicsWorld::Install(e);
  AddFlatGround(e);
  Object& zone = e.CreateObject("Zone");
  zone.localPosition = {0, 1, 0};
  zone.AddComponent<TriggerVolume>().size = {10, 2, 10};
  Object& car = testing::BuildTestCar(e, {0, 0.2f, 0}, Quat{});
  car.AddComponent<EntryCounter>();
  RunSeconds(e, 1);
  EXPECT_EQ(car.GetComponent<CarController>()->groundedWheels(), 4);
  EXPECT_NEAR(car.Position().y, -0.09f, 0.05f);
  EXPECT_EQ(car.GetComponent<EntryCounter>()->entries, 1);
  PhysicsWorld::RayHit hit;
  // The ray starts above the zone, whose top is at y = 2. Stopping there would give a distance of
  // 3; passing through to the ground at y = 0 gives 5.
  ASSERT_TRUE(world.Raycast({3, 5, 3}, {3, -5, 3}, hit));
  EXPECT_EQ(hit.object->name(), "Ground");
  EXPECT_NEAR(hit.distance, 5, 1e-3f);
}

TEST(PhysicsWorld, EmptiesWithTheSceneAndKeepsKeptBodies) {
  Engine e;
  PhysicsWorld& world = PhysicsWorld::Install(e);
  e.RegisterScene("A", [](Engine& en) {
    AddFlatGround(en);
    Object& box = en.CreateObject("Box");
    box.AddComponent<RigidBody>();
    box.AddComponent<BoxCollider>();
    en.CreateObject("Gate").AddComponent<TriggerVolume>();
  });
  e.RegisterScene("B", [](Engine&) {});
  e.LoadScene("A");
  Object& kept = e.CreateObject("Kept");
  kept.AddComponent<RigidBody>();
  kept.AddComponent<BoxCollider>();
  e.KeepAcrossScenes(kept);
  e.Tick(testing::kFrame);
  // Box and Kept are the bodies. Ground and Gate are the statics, since a trigger volume counts as
  // one too.
  EXPECT_EQ(world.bodyCount(), 2);
  EXPECT_EQ(world.staticCount(), 2);
  e.LoadScene("B");
  e.Tick(testing::kFrame);
  EXPECT_EQ(world.bodyCount(), 1);
  EXPECT_EQ(world.staticCount(), 0);
  // Deactivating takes a body out; activating brings it back where its object is.
  kept.SetActive(false);
  e.Tick(testing::kFrame);
  EXPECT_EQ(world.bodyCount(), 0);
  kept.localPosition = {5, 50, 0};
  kept.SetActive(true);
  e.Tick(testing::kFrame);
  EXPECT_EQ(world.bodyCount(), 1);
  // Only x is compared, because gravity already acts on the body in the tick that brings it back.
  EXPECT_NEAR(kept.Position().x, 5, 1e-4f);
}

TEST(PhysicsWorld, BodiesFallAndStopOnStaticColliders) {
  Engine e;
  PhysicsWorld::Install(e);
  Object& floor = e.CreateObject("Floor");
  floor.AddComponent<BoxCollider>().size = {20, 1, 20};
  floor.localPosition = {0, -0.5f, 0};  // placed after the collider was added: still counts
  Object& box = e.CreateObject("Box");
  box.localPosition = {0, 5, 0};
  box.AddComponent<RigidBody>().mass = 10;
  box.AddComponent<BoxCollider>();
  RunSeconds(e, 0.5f);
  // Free fall covers about 1.2 m in half a second, from 5 down to roughly 3.8.
  EXPECT_LT(box.Position().y, 4);
  RunSeconds(e, 3);
  EXPECT_NEAR(box.Position().y, 0.5f, 0.05f);
}

TEST(PhysicsWorld, MoreContactsThanTheWorldReservesStillCollide) {
  // 400 boxes resting on one floor and against their neighbours: far more contact pairs than the world
  // keeps ready, so most of them come from the heap; every box must still stand on the floor.
  Engine e;
  PhysicsWorld::Install(e);
  Object& floor = e.CreateObject("Floor");
  floor.AddComponent<BoxCollider>().size = {60, 1, 60};
  floor.localPosition = {0, -0.5f, 0};
  std::vector<Object*> boxes;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      Object& box = e.CreateObject("Box");
      // A pitch of 1.02 leaves 2 cm between the 1 m boxes, and y = 0.55 lets each drop 5 cm onto
      // the floor.
      box.localPosition = {i * 1.02f - 10, 0.55f, j * 1.02f - 10};
      box.AddComponent<RigidBody>().mass = 1;
      box.AddComponent<BoxCollider>();
      boxes.push_back(&box);
    }
  RunSeconds(e, 1);
  for (Object* box : boxes) ASSERT_NEAR(box->Position().y, 0.5f, 0.05f);
  // Removes the even indices and leaves the odd ones. With 20 boxes to a row this takes every
  // second box of each row, so the survivors lose their neighbours along it. The destroyed
  // pointers stay in the vector and must not be used again.
  for (int i = 0; i < 200; ++i) e.Destroy(*boxes[static_cast<size_t>(i) * 2]);  // manifolds given back
  RunSeconds(e, 0.5f);
  for (int i = 0; i < 200; ++i) ASSERT_NEAR(boxes[static_cast<size_t>(i) * 2 + 1]->Position().y, 0.5f, 0.05f);
}

TEST(PhysicsWorld, MovingAnObjectByHandMovesItsBodyAndKeepsItsSpeed) {
  Weightless w;
  Object& ball = w.Ball({0, 0, 0}, {0, 0, 6});
  RunSeconds(w.e, 0.5f);
  ball.SetPosition({100, 3, 0});
  RunSeconds(w.e, 1);
  EXPECT_NEAR(ball.Position().x, 100, 1e-3f);
  // The hand move set z back to 0 and the speed of 6 m/s was kept, hence 6 m after one second.
  // Teleport, below, clears the velocity instead.
  EXPECT_NEAR(ball.Position().z, 6, 0.2f);
  auto* rb = ball.GetComponent<RigidBody>();
  rb->Teleport({0, 0, 0}, Quat{});
  EXPECT_EQ(Length(rb->velocity()), 0);
}

TEST(PhysicsWorld, APoseThatIsNotANumberIsRefused) {
  Weightless w;
  Object& ball = w.Ball({0, 0, 0}, {0, 0, 6});
  LogCapture log(w.e.log());
  RunSeconds(w.e, 0.5f);
  ball.SetPosition({std::nanf(""), 0, 0});
  RunSeconds(w.e, 0.5f);
  EXPECT_EQ(log.CountContaining("not a number"), 1);
  // Half a second before the bad pose and half after it make 6 m at 6 m/s, so the refusal neither
  // stopped the ball nor set it back.
  EXPECT_NEAR(ball.Position().z, 6, 0.2f);
  ball.GetComponent<RigidBody>()->Teleport({1, std::nanf(""), 3}, Quat{});
  // No tick runs in between: Teleport checks its pose at once, whereas the one given to
  // SetPosition is reported by the time the next frames have run.
  EXPECT_EQ(log.CountContaining("not a number"), 2);
  EXPECT_TRUE(std::isfinite(ball.Position().x));
}

TEST(PhysicsWorld, GameSpeedZeroRunsNoStep) {
  Engine e;
  PhysicsWorld& world = PhysicsWorld::Install(e);
  Object& box = e.CreateObject("Box");
  box.localPosition = {0, 10, 0};
  box.AddComponent<RigidBody>();
  box.AddComponent<BoxCollider>();
  e.SetGameSpeed(0);
  RunSeconds(e, 1);
  EXPECT_EQ(world.stepCount(), 0u);
  EXPECT_EQ(box.Position().y, 10);
  e.SetGameSpeed(1);
  RunSeconds(e, 1);
  // One second at normal speed is 60 steps of 1/60 s. The paused second must not be caught up, or
  // this would be 120.
  EXPECT_EQ(world.stepCount(), 60u);
  EXPECT_LT(box.Position().y, 6);
}

TEST(PhysicsWorld, ForcesFollowTheirModes) {
  Weightless w;
  Object& ball = w.Ball({0, 0, 0}, {0, 0, 0});
  auto* rb = ball.GetComponent<RigidBody>();
  rb->mass = 1;  // read when the body joined: still 1 kg
  rb->AddRelativeForce({0, 0, 2}, ForceMode::Impulse);
  // An impulse of 2 on 1 kg adds 2 m/s, and the velocity change then adds 3 whatever the mass.
  // Both show immediately, while the acceleration needs a step: 60 / 60 = 1 m/s.
  EXPECT_NEAR(rb->velocity().z, 2, 1e-4f);
  rb->AddForce({0, 0, 3}, ForceMode::VelocityChange);
  EXPECT_NEAR(rb->velocity().z, 5, 1e-4f);
  rb->AddForce({60, 0, 0}, ForceMode::Acceleration);  // for one step of 1/60 s
  w.e.Tick(testing::kFrame);
  EXPECT_NEAR(rb->velocity().x, 1, 1e-3f);
}

TEST(PhysicsWorld, ABodyThatFallsOutIsPutBackAtItsStart) {
  Engine e;
  PhysicsWorld::Install(e, {.killHeight = -10});
  Object& box = e.CreateObject("Box");
  box.localPosition = {3, 2, 0};
  box.AddComponent<RigidBody>();
  box.AddComponent<BoxCollider>();
  LogCapture log(e.log());
  // The 12 m from y = 2 to the limit take about 1.56 s, so the box is put back once and has only
  // some 0.3 s to fall again. Without that it would be near -15.7.
  RunSeconds(e, 1.9f);  // about 17.7 m down by then
  EXPECT_EQ(log.CountContaining("fell below the kill height"), 1);
  EXPECT_GT(box.Position().y, -10);
}

TEST(PhysicsWorld, BadShapesAreReportedAndLeftOut) {
  Engine e;
  PhysicsWorld& world = PhysicsWorld::Install(e);
  LogCapture log(e.log());
  auto broken = std::make_shared<Mesh>();
  broken->positions = {{0, 0, 0}, {1, 0, 0}};
  // Index 7 points past the two vertices. The Empty object below has no mesh at all, which is
  // reported as having no triangles.
  broken->indices = {0, 1, 7};
  e.CreateObject("Broken").AddComponent<MeshCollider>().mesh = broken;
  e.CreateObject("Empty").AddComponent<MeshCollider>();
  e.Tick(testing::kFrame);
  EXPECT_EQ(world.staticCount(), 0);
  EXPECT_EQ(log.CountContaining("index past its vertices"), 1);
  EXPECT_EQ(log.CountContaining("has no triangles"), 1);
  e.Tick(testing::kFrame);
  EXPECT_EQ(log.CountContaining("Mesh collider"), 2) << "logged once";
}

}  // namespace
}  // namespace engine
