// A field of 11 cars (10 computer drivers, 1 on scripted inputs) on a static loop of about 20,000
// triangles with 40 waypoint triggers, for one simulated minute: the vehicle kit inside the engine's
// frame loop against bare Bullet stepping the same bodies (Bullet's own raycast vehicle, steered at the
// waypoints). Prints CPU milliseconds per simulated second for both, their ratio, steps per second and
// the peak memory of the process. Run: build/release/bench/physics_bench
#include <btBulletDynamicsCommon.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/physics/testing/scenarios.h"

namespace {

using namespace engine;

// Both field builders loop with i <= kComputerCars, so the field is this many cars plus one: in
// the kit, indices 0 to 9 get a computer driver and index 10 the scripted inputs.
constexpr int kComputerCars = 10;
constexpr float kSimulatedSeconds = 60;
// 60 s at 60 steps a second gives 3600 steps.
constexpr int kSteps = static_cast<int>(kSimulatedSeconds * 60);

// Both fields build their track from these settings, so a change here alters the load on the two
// sides alike.
testing::LoopTrackSettings BenchTrack() {
  testing::LoopTrackSettings t;
  t.straight = 400;
  t.radius = 90;
  t.width = 14;
  t.segmentLength = 1.1f;
  t.lateralDivisions = 6;
  t.waypoints = 40;
  return t;
}

// CPU time of the whole process, summed over its threads; time spent waiting does not count.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

/// A stand-in for the player: full gas with a brake pulse every 7 s, steering at the next waypoint.
class ScriptedInputs : public Component {
 protected:
  void OnPhysicsStep(float dt) override {
    t_ += dt;
    auto* car = object().GetComponent<CarController>();
    Object* container = waypoints_.Get();
    // The container is looked up by name on the first step and held weakly, so it is searched for
    // again if the object goes away.
    if (!container) waypoints_ = Weak<Object>(container = engine().Find(testing::kLoopPathName));
    // The empty check also protects the child lookup and the modulo below.
    if (!car || !container || container->childCount() == 0) return;
    Vec3 pos = object().Position();
    Object* target = container->child(next_);
    // Within 25 m the next waypoint becomes the goal, wrapping after the last; this step still
    // steers at the old one.
    if (Distance(pos, target->Position()) < 25) next_ = (next_ + 1) % container->childCount();
    // Turned into the car's own frame, z is ahead and x is sideways, so atan2(x, z) is 0 for a
    // target dead ahead. Doubling it gives full lock from half a radian, about 29 degrees.
    Vec3 local = object().Rotation().Inverse().Rotate(target->Position() - pos);
    car->steering = Clamp(std::atan2(local.x, local.z) * 2, -1, 1);
    // True for the last second of each 7 s cycle: at t = 6.5 the car brakes, at t = 7.5 it is back
    // on the gas.
    bool braking = std::fmod(t_, 7.0f) > 6.0f;
    car->gas = braking ? 0 : 1;
    car->brake = braking ? 1 : 0;
  }

 private:
  float t_ = 0;
  int next_ = 1;
  Weak<Object> waypoints_;
};

// Grid slot of car i: two to a row, 3 m either side of the centre line, rows 8 m apart, counted
// back from 10 m before the loop's start. Car 5 sits in row 2, at -26 m on the right; car 10 is
// alone in row 5, at -50 m on the left.
void SpawnPose(const testing::LoopTrackSettings& track, int i, Vec3& p, Quat& q) {
  Vec3 h;
  testing::LoopPose(track, -10.0f - 8.0f * (i / 2), p, h);
  Vec3 right{h.z, 0, -h.x};
  p = p + right * (i % 2 ? 3.0f : -3.0f) + Vec3{0, 0.2f, 0};
  q = Quat::LookRotation(h);
}

struct KitField {
  Engine e;
  testing::LoopTrackSettings track = BenchTrack();
  int triangles = 0;
  KitField() {
    PhysicsWorld::Install(e);
    Object& container = testing::BuildLoopTrack(e, track);
    triangles = e.Find("Track")->GetComponent<MeshCollider>()->mesh->triangleCount();
    (void)container;
    for (int i = 0; i <= kComputerCars; ++i) {
      Vec3 p;
      Quat q;
      SpawnPose(track, i, p, q);
      // Settings rise with the index, from 150 and 3 for car 0 to 300 and 6 for car 10, so the
      // cars are not identical.
      CarBuildSettings s = testing::ComputerCar(150 + 15 * i, 3 + 0.3f * i);
      Object& car = testing::BuildTestCar(e, p, q, s);
      if (i < kComputerCars)
        testing::AddLoopDriver(car);
      else
        car.AddComponent<ScriptedInputs>();
    }
    // Ticking here keeps this one-off cost out of KitMinute, which starts its clock after
    // construction.
    e.Tick(testing::kFrame);  // builds the Bullet objects
  }
};

// ---- bare Bullet ----

/// Bullet's vehicle ray caster, minus trigger objects (which would otherwise hold the wheels up).
struct BareRaycaster : btVehicleRaycaster {
  explicit BareRaycaster(btDynamicsWorld& w) : world(w) {}
  btDynamicsWorld& world;
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    // The ray poses as a car (group 1) because Bullet wants both sides to accept each other and
    // the track accepts only group 1. Mask 2 then leaves out the gates (16) and the other cars
    // (1).
    cb.m_collisionFilterGroup = 1;
    cb.m_collisionFilterMask = 2;  // static geometry only
    world.rayTest(from, to, cb);
    // Null tells the vehicle that this wheel is off the ground.
    if (!cb.hasHit()) return nullptr;
    const btRigidBody* body = btRigidBody::upcast(cb.m_collisionObject);
    if (!body) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    return const_cast<btRigidBody*>(body);
  }
};

struct BareField {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  // The world keeps pointers to the four members above, so they must be declared before it.
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  BareRaycaster caster{world};
  std::shared_ptr<Mesh> mesh;
  // Bullet reads indices and vertices in place through raw pointers, so this copy and the mesh
  // must stay alive and unchanged while the track shape is in use.
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> triangles;
  std::unique_ptr<btBvhTriangleMeshShape> trackShape;
  std::unique_ptr<btRigidBody> track;
  // Bullet boxes take half extents: a gate is 16 m wide, 5 m high and 2 m deep, wider than the 14
  // m road.
  btBoxShape gateShape{btVector3(8, 2.5f, 1)};
  std::vector<std::unique_ptr<btCollisionObject>> gates;
  btBoxShape chassisBox{btVector3(0.9f, 0.4f, 2.1f)};
  btCompoundShape chassisShape;
  std::vector<std::unique_ptr<btRigidBody>> cars;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
  btRaycastVehicle::btVehicleTuning tuning;
  std::vector<Vec3> waypoints;
  std::vector<int> next;
  int passed = 0;

  BareField() {
    world.setGravity(btVector3(0, -9.81f, 0));
    testing::LoopTrackSettings t = BenchTrack();
    mesh = testing::MakeLoopMesh(t);
    indices.assign(mesh->indices.begin(), mesh->indices.end());
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = static_cast<int>(mesh->positions.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->positions.data());
    // Bullet reads three floats from the start of each vertex, so Vec3 has to begin with x, y, z.
    part.m_vertexStride = sizeof(Vec3);
    triangles = std::make_unique<btTriangleIndexVertexArray>();
    triangles->addIndexedMesh(part, PHY_INTEGER);
    // The constructor builds the bounding volume tree at once, so the triangles must be added
    // before this.
    trackShape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true, true);
    track = std::make_unique<btRigidBody>(0, nullptr, trackShape.get());
    // Group 2, mask 1. A pair is tested only if each side's mask holds the other's group, so cars
    // meet the track, the gates and each other, while track and gates never pair up.
    world.addRigidBody(track.get(), 2, 1);
    for (int k = 0; k < t.waypoints; ++k) {
      Vec3 p, h;
      testing::LoopPose(t, testing::LoopLength(t) * k / t.waypoints, p, h);
      waypoints.push_back(p);
      auto gate = std::make_unique<btCollisionObject>();
      gate->setCollisionShape(&gateShape);
      gate->setWorldTransform(
          btTransform(btQuaternion(btVector3(0, 1, 0), std::atan2(h.x, h.z)), btVector3(p.x, 1.5f, p.z)));
      // Gates add overlap work but push nothing. Progress is not read from them: Step counts
      // waypoints by distance.
      gate->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
      world.addCollisionObject(gate.get(), 16, 1);
      gates.push_back(std::move(gate));
    }
    // The box sits 0.3 m above the body's origin, which is its centre of mass, so the car is less
    // ready to roll over.
    chassisShape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.3f, 0)), &chassisBox);
    btVector3 inertia;
    chassisShape.calculateLocalInertia(1200, inertia);
    // Critical damping in Bullet's terms is 2 * sqrt(30), about 10.95, so 4.4 is roughly 0.4 of it
    // on rebound and 2.3 roughly 0.2 on compression.
    tuning.m_suspensionStiffness = 30;
    tuning.m_suspensionDamping = 4.4f;
    tuning.m_suspensionCompression = 2.3f;
    tuning.m_frictionSlip = 2;
    for (int i = 0; i <= kComputerCars; ++i) {
      Vec3 p;
      Quat q;
      SpawnPose(t, i, p, q);
      btRigidBody::btRigidBodyConstructionInfo info(1200, nullptr, &chassisShape, inertia);
      // At rest length the wheels reach 0.2 - 0.3 - 0.34 = -0.44 m below the origin, so lifting it
      // 0.45 m starts them just clear of the spawn point.
      info.m_startWorldTransform = btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y + 0.45f, p.z));
      auto body = std::make_unique<btRigidBody>(info);
      // A body that fell asleep would stop being simulated and make the field look cheaper.
      body->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(body.get(), 1, 1 | 2 | 16);
      auto v = std::make_unique<btRaycastVehicle>(tuning, body.get(), &caster);
      v->setCoordinateSystem(0, 1, 2);
      for (int w = 0; w < 4; ++w) {
        // Wheels 0 and 1 are the front pair, 2 and 3 the rear; Step steers and drives by these
        // indices.
        btVector3 at(w % 2 ? 0.8f : -0.8f, 0.2f, w < 2 ? 1.35f : -1.3f);
        v->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.34f, tuning, w < 2);
      }
      world.addAction(v.get());
      cars.push_back(std::move(body));
      vehicles.push_back(std::move(v));
      next.push_back(1);
    }
  }

  void Step() {
    for (size_t i = 0; i < vehicles.size(); ++i) {
      btRaycastVehicle& v = *vehicles[i];
      const btTransform& tr = cars[i]->getWorldTransform();
      Vec3 pos{tr.getOrigin().x(), 0, tr.getOrigin().z()};
      Vec3& target = waypoints[next[i]];
      if (Distance(pos, target) < 20) {
        next[i] = (next[i] + 1) % static_cast<int>(waypoints.size());
        ++passed;
      }
      // The target is given the car's own height, so the aim depends on the horizontal direction.
      btVector3 local = tr.inverse() * btVector3(target.x, tr.getOrigin().y(), target.z);
      float steer = Clamp(std::atan2(local.x(), local.z()), -0.5f, 0.5f);
      float speed = v.getCurrentSpeedKmHour();
      for (int w = 0; w < 2; ++w) v.setSteeringValue(steer, w);
      // Rear wheels only, 2500 each, cut at 120 km/h so that the car coasts until it is slower
      // again.
      for (int w = 2; w < 4; ++w) v.applyEngineForce(speed < 120 ? 2500.0f : 0.0f, w);
    }
    // With 0 substeps Bullet advances exactly one step of the given length, without accumulating
    // or interpolating time, so each call is one step like a kit tick.
    world.stepSimulation(1.0f / 60, 0, 1.0f / 60);
  }
};

// One simulated minute of each kind, CPU seconds (building the scene not counted), with how far the
// cars got, so that a field that stands still cannot look cheap.
double KitMinute(double& metresPerCar, int& resets, uint64_t& poseHash) {
  KitField field;
  double start = CpuSeconds();
  for (int i = 0; i < kSteps; ++i) field.e.Tick(testing::kFrame);
  double cpu = CpuSeconds() - start;
  // Hashed after the clock is read, so it adds nothing to the measured time.
  poseHash = testing::HashBodyPoses(field.e);
  metresPerCar = 0;
  resets = 0;
  // The scripted car has no ComputerDriver, so the average is over the ten computer cars.
  for (auto* d : field.e.FindComponents<ComputerDriver>())
    metresPerCar += d->progress() / kComputerCars, resets += d->resets();
  return cpu;
}

double BareMinute(double& waypointsPerCar) {
  BareField field;
  double start = CpuSeconds();
  for (int i = 0; i < kSteps; ++i) field.Step();
  double cpu = CpuSeconds() - start;
  waypointsPerCar = field.passed / static_cast<double>(field.vehicles.size());
  return cpu;
}

}  // namespace

int main() {
  // Kit and bare minutes taken in turns, the best of five of each, so that other work on the machine
  // weighs on both alike.
  double kit = 1e9, bare = 1e9, metres = 0, waypoints = 0;
  int resets = 0;
  uint64_t hash = 0, firstHash = 0;
  bool sameEveryRound = true;
  for (int round = 0; round < 5; ++round) {
    // Only the times keep their minimum; metres, resets and waypoints are overwritten, so the last
    // round's are printed.
    kit = std::min(kit, KitMinute(metres, resets, hash));
    if (round == 0) firstHash = hash;
    // One differing hash leaves this false for the remaining rounds.
    sameEveryRound = sameEveryRound && hash == firstHash;
    bare = std::min(bare, BareMinute(waypoints));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  testing::LoopTrackSettings track = BenchTrack();
  // The triangle count comes from one more temporary kit field, built after the memory reading was
  // taken.
  std::printf("field: 11 cars (10 computer, 1 scripted), %d triangles, %d triggers, one simulated minute\n",
              KitField().triangles, track.waypoints);
  std::printf("kit drove %.0f m per computer car (%d resets); bare Bullet passed %.1f waypoints per car\n", metres,
              resets, waypoints);
  std::printf("final poses hash %016llx, %s in all five runs\n", static_cast<unsigned long long>(firstHash),
              sameEveryRound ? "the same" : "NOT the same");
  // For example, 0.6 CPU seconds for the minute prints as 10 ms per simulated second and 6000
  // steps/s.
  std::printf("vehicle kit: %.3f CPU ms per simulated second, %.0f steps/s\n", kit * 1000 / kSimulatedSeconds,
              kSteps / kit);
  std::printf("bare Bullet: %.3f CPU ms per simulated second, %.0f steps/s\n", bare * 1000 / kSimulatedSeconds,
              kSteps / bare);
  std::printf("kit / bare: %.2f (target at most 1.3)\n", kit / bare);
  // Linux reports ru_maxrss in kilobytes, hence the division by 1024.
  std::printf("peak memory: %.1f MB (whole process, getrusage)\n", usage.ru_maxrss / 1024.0);
  return 0;
}
