/*
 * Keeps a Bullet world in step with the engine's collider and rigid body components. Enabling a
 * component only adds a record and sets the dirty flag; Flush later gives each collider to a body
 * or a standalone object of its own and builds what changed. A step flushes, takes in objects
 * moved by hand, runs the actions, steps Bullet, writes poses back, and then reports trigger
 * entries and fallen bodies. Each record keeps the pose last written or placed, and a difference
 * from it is how a move by hand is noticed. Bullet holds plain pointers to shapes and mesh arrays,
 * so the records own these and must take the object out of the world before freeing them.
 */
#include "platform/physics/physics.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/physics_internal.h"

namespace engine {

namespace {

// Mirrored objects have a negative scale; sizes use its absolute value so that a box does not get
// negative half extents.
Vec3 AbsScale(Vec3 s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }

// Exact, with no tolerance: the stored pose is read back from the object itself, so any difference
// means that something else moved it.
bool SamePose(Vec3 a, Quat qa, Vec3 b, Quat qb) { return a == b && qa == qb; }

// A quaternion of four zeros is refused along with NaN and infinity, since it has no direction to
// normalise to a rotation.
bool Finite(Vec3 p, Quat q) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) && std::isfinite(q.y) &&
         std::isfinite(q.z) && std::isfinite(q.w) && (q.x != 0 || q.y != 0 || q.z != 0 || q.w != 0);
}

// Bullet's defaults reserve 4,096 contact manifolds and 4,096 pair algorithms up front (4.4 MB). An
// eleven-car race holds at most about 45 manifolds and 90 algorithms at once (the showroom's ten parts
// as many); past its pool Bullet takes more from the heap and gives them back there, so a busier scene
// still works.
btDefaultCollisionConstructionInfo CollisionPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  return info;
}

}  // namespace

// ---- the world ----

PhysicsWorld::Impl::Impl(PhysicsWorld& o, const PhysicsWorldSettings& s) : owner(o), configuration(CollisionPools()) {
  world.setGravity(ToBt(s.gravity));
  meshContacts.Register(dispatcher, &rays);
  contactShortcuts.Register(dispatcher);
  // Only moving objects' bounds are renewed each step; a static collider moved by hand renews its own
  // (TakeMovedObjects), so the track settles in the broadphase's tree of fixed objects instead of being
  // taken out and put back every step.
  world.setForceUpdateAllAabbs(false);
}

// Components can outlive the world, so their world_ pointers are cleared here; their later
// OnDisable then does nothing instead of calling into a destroyed world.
PhysicsWorld::Impl::~Impl() {
  for (auto& c : colliders) {
    RemoveStandalone(*c);
    c->component->world_ = nullptr;
  }
  for (auto& b : bodies) {
    RemoveBulletBody(*b);
    b->component->world_ = nullptr;
  }
}

PhysicsWorld& PhysicsWorld::Install(Engine& engine, PhysicsWorldSettings settings) {
  // When a world is already installed, the settings passed in are ignored.
  if (auto* existing = Of(engine)) return *existing;
  auto& world = engine.SetService(std::make_unique<PhysicsWorld>(engine, settings));
  engine.SetPhysics(&world);
  // Components enabled before the world existed join it now, in hierarchy order.
  for (auto* b : engine.FindComponents<RigidBody>())
    if (b->IsActiveAndEnabled()) world.impl().AddBody(*b);
  for (auto* c : engine.FindComponents<Collider>())
    if (c->IsActiveAndEnabled()) world.impl().AddCollider(*c);
  return world;
}

PhysicsWorld* PhysicsWorld::Of(Engine& engine) { return engine.Service<PhysicsWorld>(); }

PhysicsWorld::PhysicsWorld(Engine& engine, PhysicsWorldSettings settings)
    : engine_(engine), settings_(settings), impl_(std::make_unique<Impl>(*this, settings)) {}

// The engine owns the world as a service and drops it only when it goes itself.
PhysicsWorld::~PhysicsWorld() = default;

int PhysicsWorld::bodyCount() const {
  int n = 0;
  // A record without a Bullet body (no usable collider, or not flushed yet) is not counted.
  for (auto& b : impl_->bodies) n += b->body != nullptr;
  return n;
}

int PhysicsWorld::staticCount() const {
  int n = 0;
  // Colliders that belong to a body have no standalone object, so they are left out here.
  for (auto& c : impl_->colliders) n += c->standalone != nullptr;
  return n;
}

void PhysicsWorld::AddAction(PhysicsAction& action) {
  // Adding the same action twice leaves one entry, so its forces are not applied twice in a step.
  if (std::find(actions_.begin(), actions_.end(), &action) == actions_.end()) actions_.push_back(&action);
}

void PhysicsWorld::RemoveAction(PhysicsAction& action) { std::erase(actions_, &action); }

void PhysicsWorld::Step(float stepSeconds) {
  // A zero or negative step changes nothing, and the step count stays as it was.
  if (stepSeconds <= 0) return;
  Impl& m = *impl_;
  m.Flush();
  m.TakeMovedObjects();
  // Walks by index because an action may add another action in BeforeStep; the vector could then
  // reallocate and leave an iterator dangling.
  for (size_t i = 0; i < actions_.size(); ++i) actions_[i]->BeforeStep(*this, stepSeconds);
  m.Flush();  // an action may have added or removed bodies
  // Zero substeps makes Bullet take exactly one step of the given length, with no leftover time
  // stored and no interpolation between steps.
  m.world.stepSimulation(stepSeconds, 0, stepSeconds);
  ++steps_;
  // Poses go back to the objects before any listener runs, so trigger and fall listeners see where
  // this step ended.
  m.WriteBackPoses();
  m.DeliverTriggerEntries();
  m.CatchFallen();
}

// Leaves `hit` untouched when nothing is struck. The fraction runs along the segment: 0.25 of a 40
// m segment gives a distance of 10 m.
bool PhysicsWorld::Raycast(Vec3 from, Vec3 to, RayHit& hit, const Object* ignore) const {
  SolidHit h;
  if (!impl_->CastSolid(from, to, nullptr, ignore, h)) return false;
  auto* rec = static_cast<const PhysicsRecord*>(h.object->getUserPointer());
  hit.object = rec ? rec->object : nullptr;
  hit.point = h.point;
  hit.normal = h.normal;
  hit.distance = h.fraction * Distance(from, to);
  return true;
}

// ---- registration ----

void PhysicsWorld::Impl::AddBody(RigidBody& body) {
  if (Find(body)) return;
  auto r = std::make_unique<BodyRecord>();
  r->kind = PhysicsRecord::Kind::Body;
  // Serials count up and are not reused, unlike addresses, so a pair remembered in `touching`
  // cannot be mistaken for a later record.
  r->serial = nextSerial++;
  r->object = &body.object();
  r->component = &body;
  body.world_ = &owner;
  bodies.push_back(std::move(r));
  dirty = true;  // the next flush also hands it the colliders beneath it
}

// Takes the body out of Bullet and frees its colliders for a new home. The record is erased last,
// because the steps before it still compare against its address and serial.
void PhysicsWorld::Impl::RemoveBody(RigidBody& body) {
  auto it = std::find_if(bodies.begin(), bodies.end(), [&](auto& r) { return r->component == &body; });
  if (it == bodies.end()) return;
  BodyRecord* r = it->get();
  RemoveBulletBody(*r);
  for (auto& c : colliders)
    if (c->owner == r) {
      c->owner = nullptr;
      // Clearing `owner` is not enough: the next flush would find no owner before and none now and
      // skip the collider. With `built` false it is built again, as a static collider or as part
      // of a body further up.
      c->built = false;
    }
  // Keys hold the trigger's serial first and the body's second, so a body is matched on `second`
  // and a collider on `first`.
  std::erase_if(touching, [&](auto& key) { return key.second == r->serial; });
  body.world_ = nullptr;
  bodies.erase(it);
  dirty = true;
}

void PhysicsWorld::Impl::AddCollider(Collider& collider) {
  for (auto& c : colliders)
    if (c->component == &collider) return;
  auto r = std::make_unique<ColliderRecord>();
  // Provisional: BuildStandalone reads isTrigger again, as it may be set after the component was
  // enabled.
  r->kind = collider.isTrigger ? PhysicsRecord::Kind::Trigger : PhysicsRecord::Kind::Static;
  r->serial = nextSerial++;
  r->object = &collider.object();
  r->component = &collider;
  collider.world_ = &owner;
  colliders.push_back(std::move(r));
  dirty = true;
}

void PhysicsWorld::Impl::RemoveCollider(Collider& collider) {
  auto it = std::find_if(colliders.begin(), colliders.end(), [&](auto& r) { return r->component == &collider; });
  if (it == colliders.end()) return;
  ColliderRecord* r = it->get();
  // The owning body's compound still contains this collider's shape, so the body must be rebuilt
  // without it.
  if (r->owner) r->owner->needsBuild = true;
  RemoveStandalone(*r);
  std::erase_if(touching, [&](auto& key) { return key.first == r->serial; });
  collider.world_ = nullptr;
  colliders.erase(it);
  dirty = true;
}

BodyRecord* PhysicsWorld::Impl::Find(const RigidBody& body) const {
  for (auto& r : bodies)
    if (r->component == &body) return r.get();
  return nullptr;
}

// Finds the nearest registered body from the collider's own object upwards. With bodies on both a
// car and its trailer child, a box under the trailer goes to the trailer. Triggers and mesh
// colliders get no owner and so are built standalone.
BodyRecord* PhysicsWorld::Impl::OwnerOf(const Collider& c) const {
  if (c.isTrigger || dynamic_cast<const MeshCollider*>(&c)) return nullptr;
  for (const Object* o = &c.object(); o; o = o->parent())
    for (auto& r : bodies)
      if (r->object == o) return r.get();
  return nullptr;
}

// Flushes first, so a velocity or force can be set right after the component is enabled. The
// result is still null for a body without a usable collider, and every caller must allow for that.
btRigidBody* PhysicsWorld::Impl::BulletBody(const RigidBody& body) {
  Flush();
  BodyRecord* r = Find(body);
  return r ? r->body.get() : nullptr;
}

void PhysicsWorld::Impl::Flush() {
  if (!dirty) return;
  dirty = false;
  for (auto& c : colliders) {
    ColliderRecord& r = *c;
    // A collider whose standalone build failed is not tried or logged again until it is disabled
    // and enabled, which gives it a fresh record.
    if (r.failed) continue;
    BodyRecord* owner = OwnerOf(*r.component);
    if (owner == r.owner && r.built) continue;
    // When a collider changes hands both bodies need a rebuild: the old one to lose the shape and
    // the new one to gain it.
    if (r.owner) r.owner->needsBuild = true;
    RemoveStandalone(r);
    r.owner = owner;
    if (owner) {
      owner->needsBuild = true;
      // For an owned collider this only means that it has been assigned; BuildBody makes the
      // shape.
      r.built = true;
    } else {
      BuildStandalone(r);
    }
  }
  // Bodies wait until every collider has its owner, so a body that gained several colliders is
  // built once.
  for (auto& b : bodies)
    if (b->needsBuild) BuildBody(*b);
}

// ---- building Bullet objects ----

std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::MakeShape(ColliderRecord& r, Vec3 scale) {
  // Makes the shape for one collider at the given scale, or logs the reason and returns null. Only
  // a mesh also fills the record's arrays, which its shape goes on reading.
  Log& log = owner.engine().log();
  Collider& c = *r.component;
  if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
    Vec3 half = Scale(AbsScale(box->size), scale) * 0.5f;
    // Half extents are held to at least 5 mm, so a flat box stays solid: a size of (2, 0, 4) at
    // scale 1 gives (1, 0.005, 2).
    half = {std::max(half.x, 0.005f), std::max(half.y, 0.005f), std::max(half.z, 0.005f)};
    return std::make_unique<btBoxShape>(ToBt(half));
  }
  if (auto* hull = dynamic_cast<ConvexHullCollider*>(&c)) {
    // Fewer than four points cannot enclose a volume.
    if (!hull->mesh || hull->mesh->positions.size() < 4) {
      log.Error("Convex hull collider on " + c.object().name() + " has no mesh with 4 or more points");
      return nullptr;
    }
    btConvexHullShape raw;
    // Passing false puts off the bounds update for each point; recalcLocalAabb then does it once
    // for all of them.
    for (const Vec3& p : hull->mesh->positions) raw.addPoint(ToBt(Scale(p, scale)), false);
    raw.recalcLocalAabb();
    // Counts the mesh's vertices, repeated positions included: a cube with 24 split vertices
    // counts as 24 and is kept as it is. Above 48, btShapeHull replaces the points with fewer,
    // found by sampling the hull in a fixed set of directions.
    if (raw.getNumPoints() <= 48) {
      auto shape = std::make_unique<btConvexHullShape>();
      for (int i = 0; i < raw.getNumPoints(); ++i) shape->addPoint(raw.getUnscaledPoints()[i], false);
      shape->recalcLocalAabb();
      return shape;
    }
    btShapeHull reduced(&raw);
    reduced.buildHull(raw.getMargin());
    auto shape = std::make_unique<btConvexHullShape>();
    for (int i = 0; i < reduced.numVertices(); ++i) shape->addPoint(reduced.getVertexPointer()[i], false);
    shape->recalcLocalAabb();
    return shape;
  }
  if (auto* meshCollider = dynamic_cast<MeshCollider*>(&c)) {
    const Mesh* mesh = meshCollider->mesh.get();
    if (!mesh || mesh->indices.size() < 3) {
      log.Error("Mesh collider on " + c.object().name() + " has no triangles");
      return nullptr;
    }
    size_t vertexCount = mesh->positions.size();
    // Bullet reads vertices through these indices without a bounds check, so one bad index rejects
    // the whole mesh.
    for (uint32_t i : mesh->indices)
      if (i >= vertexCount) {
        log.Error("Mesh collider on " + c.object().name() + " has an index past its vertices");
        return nullptr;
      }
    // btTriangleIndexVertexArray keeps pointers to this data rather than a copy. The arrays must
    // not be resized or freed while the shape is in use.
    r.vertexData.clear();
    r.vertexData.reserve(vertexCount * 3);
    for (const Vec3& p : mesh->positions) {
      Vec3 s = Scale(p, scale);
      r.vertexData.insert(r.vertexData.end(), {s.x, s.y, s.z});
    }
    size_t triangles = mesh->indices.size() / 3;
    // Indices left over after the last full triangle are dropped: 8 indices give 2 triangles and 6
    // stored indices.
    r.indexData.assign(mesh->indices.begin(), mesh->indices.begin() + triangles * 3);
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(triangles);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(r.indexData.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = static_cast<int>(vertexCount);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(r.vertexData.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    r.triangles = std::make_unique<btTriangleIndexVertexArray>();
    r.triangles->addIndexedMesh(part, PHY_INTEGER);
    // The two flags ask for compressed bounds in the tree and for the tree to be built now.
    return std::make_unique<btBvhTriangleMeshShape>(r.triangles.get(), true, true);
  }
  log.Error("Collider on " + c.object().name() + " has no shape the physics knows");
  return nullptr;
}

// Gives a collider without a body its own Bullet object: a contact-only object for a trigger, a
// body of zero mass for a solid. On failure it sets `failed`, and Flush then passes the collider
// over.
void PhysicsWorld::Impl::BuildStandalone(ColliderRecord& r) {
  Object& o = *r.object;
  r.shape = MakeShape(r, AbsScale(o.LossyScale()));
  if (!r.shape) {
    r.failed = true;
    return;
  }
  r.placedPosition = o.Position();
  r.placedRotation = o.Rotation();
  Vec3 center = Scale(AbsScale(o.LossyScale()), Vec3{});
  // The centre uses the signed scale although the size does not: with x scale -1, a centre at x =
  // 2 moves to x = -2, so the box lands on the mirrored side.
  if (auto* box = dynamic_cast<BoxCollider*>(r.component)) center = Scale(o.LossyScale(), box->center);
  btTransform t(ToBt(r.placedRotation), ToBt(r.placedPosition + r.placedRotation.Rotate(center)));
  Collider& c = *r.component;
  r.kind = c.isTrigger ? PhysicsRecord::Kind::Trigger : PhysicsRecord::Kind::Static;
  if (c.isTrigger) {
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(r.shape.get());
    obj->setWorldTransform(t);
    // CF_NO_CONTACT_RESPONSE still lets Bullet find contacts, which DeliverTriggerEntries reads,
    // but nothing is pushed by them.
    obj->setCollisionFlags(obj->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                           btCollisionObject::CF_STATIC_OBJECT);
    // Cast to the base record before it becomes a void pointer, because readers cast it back to
    // PhysicsRecord; storing the derived address could give them a wrong one.
    obj->setUserPointer(static_cast<PhysicsRecord*>(&r));
    // Asleep, as static bodies are, so that its bounds are not renewed every step (a moved trigger renews its
    // own, TakeMovedObjects); the bodies passing through it are awake, so their contacts are still found.
    obj->setActivationState(ISLAND_SLEEPING);
    world.addCollisionObject(obj.get(), kGroupTrigger, kGroupDynamic);
    r.standalone = std::move(obj);
  } else {
    // Zero mass is what makes a Bullet body static.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, r.shape.get());
    info.m_startWorldTransform = t;
    info.m_friction = c.friction;
    info.m_restitution = c.restitution;
    auto body = std::make_unique<btRigidBody>(info);
    body->setUserPointer(static_cast<PhysicsRecord*>(&r));
    world.addRigidBody(body.get(), kGroupStatic, kGroupDynamic);
    r.standalone = std::move(body);
    rays.MarkStale();
  }
  r.built = true;
}

// Undoes BuildStandalone from the outside in: the world lets go of the object, then go the object,
// its shape, the triangle view and the arrays. Each one points at the next, so the order matters.
void PhysicsWorld::Impl::RemoveStandalone(ColliderRecord& r) {
  if (r.standalone) {
    world.removeCollisionObject(r.standalone.get());
    rays.MarkStale();
  }
  r.standalone.reset();
  r.shape.reset();
  r.triangles.reset();
  r.vertexData.clear();
  r.indexData.clear();
  r.built = false;
}

// Does nothing harmful on a record that has no body yet. The compound goes before the child shapes
// it points to, and soleBox is cleared because it points at one of those.
void PhysicsWorld::Impl::RemoveBulletBody(BodyRecord& r) {
  if (r.body) world.removeRigidBody(r.body.get());
  r.body.reset();
  r.compound.reset();
  r.shapes.clear();
  r.soleBox = nullptr;
}

// Builds the body afresh as one compound of all the colliders it owns, keeping its velocity when a
// Bullet body was there before. With no usable collider it ends without a body, and a later build
// then counts as the first.
void PhysicsWorld::Impl::BuildBody(BodyRecord& r) {
  r.needsBuild = false;
  RigidBody& rb = *r.component;
  Object& o = *r.object;
  btVector3 keepLinear(0, 0, 0), keepAngular(0, 0, 0);
  bool rebuilt = r.body != nullptr;
  if (rebuilt) {
    keepLinear = r.body->getLinearVelocity();
    keepAngular = r.body->getAngularVelocity();
  }
  RemoveBulletBody(r);

  Vec3 bodyPos = o.Position();
  Quat bodyRot = o.Rotation();
  Quat invRot = bodyRot.Inverse();
  auto compound = std::make_unique<btCompoundShape>();
  const Collider* first = nullptr;
  for (auto& c : colliders) {
    if (c->owner != &r || c->failed) continue;
    Object& co = *c->object;
    Vec3 scale = AbsScale(co.LossyScale());
    auto shape = MakeShape(*c, scale);
    if (!shape) continue;
    Vec3 center{};
    if (auto* box = dynamic_cast<BoxCollider*>(c->component)) center = Scale(co.LossyScale(), box->center);
    Quat relRot = Normalize(invRot * co.Rotation());
    // Bullet puts a body's origin at its centre of mass, so each child is shifted by the opposite
    // of the offset. With an offset of (0, -0.3, 0), a collider at the object's origin sits at (0,
    // 0.3, 0) in the compound.
    Vec3 relPos = invRot.Rotate(co.Position() - bodyPos) + relRot.Rotate(center) - rb.centerOfMassOffset;
    compound->addChildShape(btTransform(ToBt(relRot), ToBt(relPos)), shape.get());
    r.shapes.push_back(std::move(shape));
    // A Bullet body has one friction and one restitution, so the collider enabled earliest among
    // those used supplies both.
    if (!first) first = c->component;
  }
  if (!first) return;  // nothing to collide with yet

  r.mass = rb.mass > 0 ? rb.mass : 1.0f;
  if (rb.mass <= 0 && !rb.isKinematic)
    owner.engine().log().Error("Rigid body on " + o.name() + " has mass " + std::to_string(rb.mass) + "; using 1 kg");
  btVector3 inertia(0, 0, 0);
  // A kinematic body gets zero mass, so forces and contacts do not move it.
  float mass = rb.isKinematic ? 0.0f : r.mass;
  if (mass > 0) compound->calculateLocalInertia(mass, inertia);
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound.get(), inertia);
  info.m_startWorldTransform = btTransform(ToBt(bodyRot), ToBt(bodyPos + bodyRot.Rotate(rb.centerOfMassOffset)));
  info.m_linearDamping = Clamp(rb.linearDamping, 0, 1);
  info.m_angularDamping = Clamp(rb.angularDamping, 0, 1);
  info.m_friction = first->friction;
  info.m_restitution = first->restitution;
  r.body = std::make_unique<btRigidBody>(info);
  r.compound = std::move(compound);
  btVector3 boundLo, boundHi;
  r.compound->getAabb(btTransform::getIdentity(), boundLo, boundHi);
  // A sphere around the compound's bounds, measured from the centre of mass. For a single 2 x 1 x
  // 4 m box the diagonal is about 4.58 m, so the radius is about 2.29 m.
  r.boundCentre = (boundLo + boundHi) * 0.5f;
  r.boundRadius = (boundHi - boundLo).length() * 0.5f;
  r.boundOffset = r.boundCentre.length();
  r.soleBox = nullptr;
  if (r.compound->getNumChildShapes() == 1 && r.compound->getChildShape(0)->getShapeType() == BOX_SHAPE_PROXYTYPE) {
    r.soleBox = static_cast<const btBoxShape*>(r.compound->getChildShape(0));
    r.soleBoxPose = r.compound->getChildTransform(0);
  }
  r.body->setUserPointer(static_cast<PhysicsRecord*>(&r));
  // Setting a velocity or a force does not wake a sleeping Bullet body, and the triggers are
  // themselves asleep, so bodies must stay awake.
  r.body->setActivationState(DISABLE_DEACTIVATION);
  if (rb.isKinematic) {
    r.body->setCollisionFlags(r.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    world.addRigidBody(r.body.get(), kGroupKinematic, kGroupDynamic);
  } else {
    // Fast cars against thin walls: sweep a sphere inside the body when it moves far in one step.
    btVector3 aabbMin, aabbMax;
    r.compound->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    btVector3 extent = aabbMax - aabbMin;
    float smallest = std::min(extent.x(), std::min(extent.y(), extent.z()));
    // For bounds of 1.8 x 1.2 x 4 m the smallest side is 1.2 m: the sweep starts once a step moves
    // the body more than 0.6 m, with a sphere of radius 0.48 m. The lower limits keep both values
    // above zero for very thin bodies.
    r.body->setCcdMotionThreshold(std::max(0.05f, smallest * 0.5f));
    r.body->setCcdSweptSphereRadius(std::max(0.02f, smallest * 0.4f));
    world.addRigidBody(r.body.get(), kGroupDynamic, btBroadphaseProxy::AllFilter);
    if (rebuilt) {
      r.body->setLinearVelocity(keepLinear);
      r.body->setAngularVelocity(keepAngular);
    }
  }
  // A rebuild keeps the old start pose; otherwise adding a collider in mid-drive would move the
  // place a fallen body returns to.
  if (!rebuilt) {
    r.spawnPosition = bodyPos;
    r.spawnRotation = bodyRot;
  }
  // Records the pose as already known, so the next TakeMovedObjects does not take it for a move by
  // hand.
  r.writtenPosition = o.localPosition;
  r.writtenRotation = o.localRotation;
}

// ---- each step ----

void PhysicsWorld::Impl::Teleport(BodyRecord& r, Vec3 position, Quat rotation, bool keepVelocity) {
  // Moves object and Bullet body together. The rotation must already be normalised, as the callers
  // here do or as with the stored spawn pose.
  Object& o = *r.object;
  if (!Finite(position, rotation)) {
    // A pose that is not a number would poison the whole world: keep the body where it was.
    owner.engine().log().Error("Body " + o.name() +
                               " was given a position or rotation that is not a number; left where it was");
    if (r.body) {
      WriteBack(r);
    } else {
      o.localPosition = r.writtenPosition;
      o.localRotation = r.writtenRotation;
    }
    return;
  }
  o.SetPosition(position);
  o.SetRotation(rotation);
  r.writtenPosition = o.localPosition;
  r.writtenRotation = o.localRotation;
  // Without a Bullet body the object's new pose is enough, since BuildBody starts from it.
  if (!r.body) return;
  const RigidBody& rb = *r.component;
  btTransform t(ToBt(rotation), ToBt(position + rotation.Rotate(rb.centerOfMassOffset)));
  r.body->setWorldTransform(t);
  // Bullet keeps a second, interpolated pose and velocity; they are set to match so that nothing
  // of the old place is left in them.
  r.body->setInterpolationWorldTransform(t);
  if (!keepVelocity) {
    r.body->setLinearVelocity(btVector3(0, 0, 0));
    r.body->setAngularVelocity(btVector3(0, 0, 0));
    // Forces gathered before the move would otherwise still act in the next step.
    r.body->clearForces();
  }
  r.body->setInterpolationLinearVelocity(r.body->getLinearVelocity());
  r.body->setInterpolationAngularVelocity(r.body->getAngularVelocity());
  // Renews the bounds at once, so that the broadphase does not hold the body at its old place
  // until the next step.
  world.updateSingleAabb(r.body.get());
}

// Carries moves made on the objects into Bullet. It runs after the flush, so freshly built bodies
// and colliders are covered too.
void PhysicsWorld::Impl::TakeMovedObjects() {
  for (auto& b : bodies) {
    BodyRecord& r = *b;
    if (!r.body) continue;
    Object& o = *r.object;
    if (r.component->isKinematic) {
      Quat rot = o.Rotation();
      Vec3 pos = o.Position();
      if (!Finite(pos, rot)) continue;
      btTransform t(ToBt(Normalize(rot)), ToBt(pos + rot.Rotate(r.component->centerOfMassOffset)));
      // Only the pose is set; Bullet derives a kinematic body's velocity from the change since its
      // last step, and that is how it pushes others. A pose that is not finite was skipped above,
      // leaving the body at its last good one.
      r.body->setWorldTransform(t);
      continue;
    }
    // Local poses are compared, so moving only a parent does not count as moving the body: the
    // next WriteBack puts the object back at the body's world pose.
    if (!SamePose(o.localPosition, o.localRotation, r.writtenPosition, r.writtenRotation))
      Teleport(r, o.Position(), Normalize(o.Rotation()), true);
  }
  for (auto& c : colliders) {
    ColliderRecord& r = *c;
    if (!r.standalone) continue;
    Object& o = *r.object;
    // Most colliders (the track, its triggers) never move: told by the version of the object's pose.
    uint64_t version = o.WorldVersion();
    if (version == r.placedVersion) continue;
    r.placedVersion = version;
    Vec3 p = o.Position();
    Quat q = o.Rotation();
    // The version is already stored by now, so a pose that is not finite is not looked at again
    // until the version changes. An unchanged pose, as after a change of scale alone, leaves the
    // collider where it is.
    if (SamePose(p, q, r.placedPosition, r.placedRotation) || !Finite(p, q)) continue;
    r.placedPosition = p;
    r.placedRotation = q;
    Vec3 center{};
    if (auto* box = dynamic_cast<BoxCollider*>(r.component)) center = Scale(o.LossyScale(), box->center);
    r.standalone->setWorldTransform(btTransform(ToBt(q), ToBt(p + q.Rotate(center))));
    world.updateSingleAabb(r.standalone.get());
    if (r.kind == PhysicsRecord::Kind::Static) rays.MarkStale();
  }
}

// Turns the centre of mass back into the object's origin: an upright body with its centre at y =
// 0.7 and an offset of y = -0.3 puts the object at y = 1.0.
void PhysicsWorld::Impl::WriteBack(BodyRecord& r) {
  const btTransform& t = r.body->getWorldTransform();
  Quat rot = Normalize(FromBt(t.getRotation()));
  Vec3 pos = FromBt(t.getOrigin()) - rot.Rotate(r.component->centerOfMassOffset);
  Object& o = *r.object;
  o.SetPosition(pos);
  o.SetRotation(rot);
  // Read back from the object rather than copied from `pos`, because conversion through a parent
  // rounds; the exact comparison would otherwise see a move every step.
  r.writtenPosition = o.localPosition;
  r.writtenRotation = o.localRotation;
}

void PhysicsWorld::Impl::WriteBackPoses() {
  // For kinematic bodies the object leads and Bullet follows, so nothing is written back.
  for (auto& b : bodies)
    if (b->body && !b->component->isKinematic) WriteBack(*b);
}

// Gathers the trigger and body pairs touching now and reports those that were not touching after
// the last step. A pair that parts for a step and meets again is reported again.
void PhysicsWorld::Impl::DeliverTriggerEntries() {
  std::set<std::pair<uint64_t, uint64_t>> now;
  std::vector<std::pair<Weak<Object>, Weak<Object>>> entries;  // (body object, trigger object)
  int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    auto* a = static_cast<PhysicsRecord*>(m->getBody0()->getUserPointer());
    auto* b = static_cast<PhysicsRecord*>(m->getBody1()->getUserPointer());
    if (!a || !b) continue;
    // Bullet may list the two objects in either order; after the swap `a` is the trigger, if there
    // is one.
    if (b->kind == PhysicsRecord::Kind::Trigger) std::swap(a, b);
    if (a->kind != PhysicsRecord::Kind::Trigger || b->kind != PhysicsRecord::Kind::Body) continue;
    bool contact = false;
    // Bullet also keeps points for shapes that are merely close, with a positive distance; only
    // zero or less counts as touching.
    for (int j = 0; j < m->getNumContacts() && !contact; ++j) contact = m->getContactPoint(j).getDistance() <= 0;
    if (!contact) continue;
    auto key = std::make_pair(a->serial, b->serial);
    if (now.insert(key).second && !touching.count(key))
      entries.emplace_back(Weak<Object>(b->object), Weak<Object>(a->object));
  }
  // Stored before the listeners run, so a component removed by one of them is erased from the new
  // set.
  touching.swap(now);
  for (auto& [body, trigger] : entries)
    if (body && trigger) body->SendTriggerEnter(*trigger);
}

void PhysicsWorld::Impl::CatchFallen() {
  float killHeight = owner.settings().killHeight;
  // Collected first because onFellOut may add or remove bodies, which would disturb a loop over
  // them. The height tested is that of the centre of mass.
  std::vector<Weak<RigidBody>> fallen;
  for (auto& b : bodies)
    if (b->body && !b->component->isKinematic && b->body->getWorldTransform().getOrigin().y() < killHeight)
      fallen.emplace_back(b->component);
  for (auto& w : fallen) {
    RigidBody* rb = w.Get();
    if (!rb) continue;
    // The listener takes over entirely; if it leaves the body below the height, it is called again
    // after the next step.
    if (rb->onFellOut) {
      rb->onFellOut(*rb);
      continue;
    }
    // An earlier listener may have disabled this body, in which case it no longer has a record.
    BodyRecord* r = Find(*rb);
    if (!r) continue;
    owner.engine().log().Info(rb->object().name() + " fell below the kill height and was put back at its start");
    Teleport(*r, r->spawnPosition, r->spawnRotation, false);
  }
}

// ---- components ----

void Collider::OnEnable() {
  // Without a world nothing is registered; Install picks up the components that are already
  // enabled.
  if (auto* w = PhysicsWorld::Of(engine())) w->impl().AddCollider(*this);
}

void Collider::OnDisable() {
  if (world_) world_->impl().RemoveCollider(*this);
}

void RigidBody::OnEnable() {
  if (auto* w = PhysicsWorld::Of(engine())) w->impl().AddBody(*this);
}

void RigidBody::OnDisable() {
  if (world_) world_->impl().RemoveBody(*this);
}

bool RigidBody::inWorld() const { return world_ && world_->impl().BulletBody(*this); }

Vec3 RigidBody::velocity() const {
  btRigidBody* b = world_ ? world_->impl().BulletBody(*this) : nullptr;
  return b ? FromBt(b->getLinearVelocity()) : Vec3{};
}

void RigidBody::SetVelocity(Vec3 v) {
  // Without a Bullet body the velocity is dropped, not kept for later.
  if (btRigidBody* b = world_ ? world_->impl().BulletBody(*this) : nullptr) b->setLinearVelocity(ToBt(v));
}

Vec3 RigidBody::angularVelocity() const {
  btRigidBody* b = world_ ? world_->impl().BulletBody(*this) : nullptr;
  return b ? FromBt(b->getAngularVelocity()) : Vec3{};
}

void RigidBody::SetAngularVelocity(Vec3 w) {
  if (btRigidBody* b = world_ ? world_->impl().BulletBody(*this) : nullptr) b->setAngularVelocity(ToBt(w));
}

Vec3 RigidBody::worldCenterOfMass() const {
  btRigidBody* b = world_ ? world_->impl().BulletBody(*this) : nullptr;
  return b ? FromBt(b->getCenterOfMassPosition()) : object().TransformPoint(centerOfMassOffset);
}

// Bullet adds up forces until its next step, while impulses change the velocity at once. The
// acceleration modes multiply by mass first: 2 m/s² on 1,200 kg becomes 2,400 N.
void RigidBody::AddForce(Vec3 force, ForceMode mode) {
  btRigidBody* b = world_ ? world_->impl().BulletBody(*this) : nullptr;
  // A kinematic body has an inverse mass of zero, so it must be turned away before the division.
  if (!b || isKinematic) return;
  float m = 1.0f / b->getInvMass();
  switch (mode) {
    case ForceMode::Force:
      b->applyCentralForce(ToBt(force));
      break;
    case ForceMode::Acceleration:
      b->applyCentralForce(ToBt(force * m));
      break;
    case ForceMode::Impulse:
      b->applyCentralImpulse(ToBt(force));
      break;
    case ForceMode::VelocityChange:
      b->applyCentralImpulse(ToBt(force * m));
      break;
  }
}

void RigidBody::AddRelativeForce(Vec3 force, ForceMode mode) { AddForce(object().Rotation().Rotate(force), mode); }

void RigidBody::AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
  btRigidBody* b = world_ ? world_->impl().BulletBody(*this) : nullptr;
  if (!b || isKinematic) return;
  float m = 1.0f / b->getInvMass();
  // The lever arm runs from the centre of mass, not from the object's origin; a force applied
  // exactly there causes no turning.
  btVector3 rel = ToBt(worldPoint) - b->getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force:
      b->applyForce(ToBt(force), rel);
      break;
    case ForceMode::Acceleration:
      b->applyForce(ToBt(force * m), rel);
      break;
    case ForceMode::Impulse:
      b->applyImpulse(ToBt(force), rel);
      break;
    case ForceMode::VelocityChange:
      b->applyImpulse(ToBt(force * m), rel);
      break;
  }
}

void RigidBody::AddTorque(Vec3 torque, ForceMode mode) {
  btRigidBody* b = world_ ? world_->impl().BulletBody(*this) : nullptr;
  if (!b || isKinematic) return;
  btVector3 t = ToBt(torque);
  if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
    // Mass-independent: scale by the inertia about the body's axes.
    btMatrix3x3 invI = b->getInvInertiaTensorWorld();
    // Torque is inertia times angular acceleration, so the inverse tensor Bullet stores is
    // inverted back; the world version is used because the torque is in world axes.
    t = invI.inverse() * t;
  }
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
    b->applyTorque(t);
  else
    b->applyTorqueImpulse(t);
}

void RigidBody::Teleport(Vec3 position, Quat rotation, bool keepVelocity) {
  if (!world_) {
    object().SetPosition(position);
    object().SetRotation(rotation);
    return;
  }
  // Builds anything pending first, so a body enabled just before the call is moved in Bullet as
  // well.
  world_->impl().Flush();
  if (BodyRecord* r = world_->impl().Find(*this))
    world_->impl().Teleport(*r, position, Normalize(rotation), keepVelocity);
}

}  // namespace engine
