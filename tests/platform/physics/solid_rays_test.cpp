// The world's own rays (wheels, Raycast) against Bullet's world ray test, ray for ray, on a scene with every
// kind of solid thing: a triangle-mesh loop with walls, a turned static box, a static convex hull, cars,
// and triggers that both must ignore.
#include "platform/physics/solid_rays.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/physics_internal.h"
#include "platform/physics/testing/scenarios.h"

namespace engine {
namespace {

struct Scene {
  Engine e;
  PhysicsWorld& world = PhysicsWorld::Install(e);
  std::vector<Object*> cars;
  Scene() {
    testing::BuildLoopTrack(e);
    Object& box = e.CreateObject("Box");
    box.localPosition = {10, 0.5f, 3};
    box.localRotation = Quat::Euler(10, 35, 0);
    box.AddComponent<BoxCollider>().size = {4, 1, 2};
    Object& rock = e.CreateObject("Rock");
    rock.localPosition = {-12, 0, -6};
    auto& hull = rock.AddComponent<ConvexHullCollider>();
    hull.mesh = testing::MakeLoopMesh({.straight = 1, .radius = 1, .width = 1, .wallHeight = 1.5f});
    for (int i = 0; i < 3; ++i) cars.push_back(&testing::BuildTestCar(e, {25.0f, 0.4f, -10.0f + 6 * i}, Quat{}));
    testing::RunSeconds(e, 0.5f);  // builds the Bullet objects and lets the cars settle
  }
};

/// Bullet's answer: the closest solid hit of the world's ray test.
bool BulletHit(Scene& s, Vec3 from, Vec3 to, const btCollisionObject* ignore, SolidHit& hit) {
  struct Skipping : SolidRayCallback {
    using SolidRayCallback::SolidRayCallback;
    const btCollisionObject* skip = nullptr;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return proxy->m_clientObject != skip && SolidRayCallback::needsCollision(proxy);
    }
  } cb(ToBt(from), ToBt(to));
  cb.skip = ignore;
  s.world.impl().world.rayTest(ToBt(from), ToBt(to), cb);
  if (!cb.hasHit()) return false;
  hit.fraction = cb.m_closestHitFraction;
  hit.point = FromBt(cb.m_hitPointWorld);
  hit.normal = Normalize(FromBt(cb.m_hitNormalWorld));
  hit.object = cb.m_collisionObject;
  return true;
}

TEST(SolidRays, HitWhatBulletsWorldRayTestHitsWhereItHitsIt) {
  Scene s;
  const btCollisionObject* car0 = s.world.impl().BulletBody(*s.cars[0]->GetComponent<RigidBody>());
  ASSERT_NE(car0, nullptr);
  uint32_t seed = 12345;
  auto unit = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / static_cast<float>(1 << 24);
  };
  int hits = 0, cases = 0;
  for (int i = 0; i < 4000; ++i) {
    // Half short wheel-like rays straight down, half long rays every way, over and around the loop.
    Vec3 from{unit() * 80 - 40, unit() * 4 - 0.5f, unit() * 140 - 70};
    Vec3 to =
        i % 2 ? from - Vec3{0, 0.8f + unit(), 0} : from + Vec3{unit() * 60 - 30, unit() * 20 - 12, unit() * 60 - 30};
    if (i % 5 == 0) from = s.cars[0]->Position() + Vec3{unit() - 0.5f, 0.3f, unit() * 2 - 1}, to = from - Vec3{0, 1, 0};
    const btCollisionObject* ignore = i % 3 == 0 ? car0 : nullptr;
    SolidHit ours, theirs;
    bool a = s.world.impl().CastSolid(from, to, ignore, nullptr, ours);
    bool b = BulletHit(s, from, to, ignore, theirs);
    ++cases;
    if (a != b || (a && (ours.object != theirs.object || std::fabs(ours.fraction - theirs.fraction) > 2e-4f))) {
      // Grazing an edge may go either way: only a clear disagreement counts.
      float along = Distance(from, to);
      bool grazing = a && b && std::fabs(ours.fraction - theirs.fraction) * along < 0.01f;
      EXPECT_TRUE(grazing) << "ray " << i << " from (" << from.x << ", " << from.y << ", " << from.z << ") to (" << to.x
                           << ", " << to.y << ", " << to.z << "): ours " << a << " at " << ours.fraction
                           << ", Bullet's " << b << " at " << theirs.fraction;
      continue;
    }
    if (!a) continue;
    ++hits;
    EXPECT_LT(Distance(ours.point, theirs.point), 0.01f) << "ray " << i;
    EXPECT_GT(Dot(ours.normal, theirs.normal), 0.999f) << "ray " << i;
  }
  EXPECT_GT(hits, cases / 4) << "the rays meet things often enough to tell";
}

TEST(SolidRays, FollowStaticCollidersThatMoveAppearAndGo) {
  Scene s;
  PhysicsWorld::RayHit hit;
  ASSERT_TRUE(s.world.Raycast({10, 5, 3}, {10, -5, 3}, hit));
  EXPECT_EQ(hit.object->name(), "Box");
  Object& box = *s.e.Find("Box");
  box.localPosition = {40, 0.5f, 40};  // moved by hand, away from the road
  s.e.Tick(testing::kFrame);
  EXPECT_FALSE(s.world.Raycast({10, 5, 3}, {10, -5, 3}, hit)) << "the loop's infield is empty";
  ASSERT_TRUE(s.world.Raycast({40, 5, 40}, {40, -5, 40}, hit));
  EXPECT_EQ(hit.object->name(), "Box");
  box.SetActive(false);
  EXPECT_FALSE(s.world.Raycast({40, 5, 40}, {40, -5, 40}, hit)) << "nothing under it off the loop";
  Object& plate = s.e.CreateObject("Plate");
  plate.localPosition = {40, 0, 40};
  plate.AddComponent<MeshCollider>().mesh = testing::MakeLoopMesh({.straight = 4, .radius = 4, .width = 8});
  ASSERT_TRUE(s.world.Raycast({40, 5, 44}, {40, -5, 44}, hit));
  EXPECT_EQ(hit.object->name(), "Plate");
  // The car's own body is passed over when asked; the one under a ray from above it is met.
  ASSERT_TRUE(s.world.Raycast(s.cars[1]->Position() + Vec3{0, 3, 0}, s.cars[1]->Position() - Vec3{0, 1, 0}, hit));
  EXPECT_EQ(hit.object, s.cars[1]);
  ASSERT_TRUE(
      s.world.Raycast(s.cars[1]->Position() + Vec3{0, 3, 0}, s.cars[1]->Position() - Vec3{0, 1, 0}, hit, s.cars[1]));
  EXPECT_EQ(hit.object->name(), "Track");
}

// The cars' contacts skip the road's tree when the grid says no triangle reaches them: it must say so only
// when that is certain.
TEST(SolidRays, ClearAboveOnlyWhenNoTriangleReachesTheBox) {
  Scene s;
  auto& impl = s.world.impl();
  const btCollisionObject* track = nullptr;
  const btCollisionObject* box = nullptr;
  for (auto& c : impl.colliders) {
    if (c->object->name() == "Track") track = c->standalone.get();
    if (c->object->name() == "Box") box = c->standalone.get();
  }
  ASSERT_TRUE(track && box);
  PhysicsWorld::RayHit hit;
  ASSERT_TRUE(s.world.Raycast({25, 5, -10}, {25, -5, -10}, hit, s.cars[0]));  // the grid is up to date
  ASSERT_EQ(hit.object->name(), "Track");
  const float road = hit.point.y;
  const btTransform& pose = track->getWorldTransform();
  auto clear = [&](const btCollisionObject* mesh, Vec3 lo, Vec3 hi) {
    return impl.rays.ClearAbove(mesh, pose, ToBt(lo), ToBt(hi));
  };
  EXPECT_TRUE(clear(track, {24, road + 0.05f, -11}, {26, road + 1, -9})) << "a car's box above the road";
  EXPECT_FALSE(clear(track, {24, road - 0.01f, -11}, {26, road + 1, -9})) << "reaching down to the road";
  EXPECT_FALSE(clear(track, {24, road + 0.0005f, -11}, {26, road + 1, -9})) << "within rounding of it";
  EXPECT_FALSE(clear(track, {-60, road + 0.3f, -11}, {60, road + 1, -9})) << "across the walls";
  EXPECT_FALSE(clear(box, {24, road + 0.05f, -11}, {26, road + 1, -9})) << "not a mesh of the grid";
  const float nan = std::nanf("");
  EXPECT_FALSE(clear(track, {nan, road + 0.05f, -11}, {26, road + 1, -9})) << "a pose that is not a number";
  impl.rays.MarkStale();
  EXPECT_FALSE(clear(track, {24, road + 0.05f, -11}, {26, road + 1, -9})) << "the grid is out of date";
}

}  // namespace
}  // namespace engine
