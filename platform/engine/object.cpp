/*
 * Keeps the object tree, each object's activation and world transform, and the components it owns.
 * SetActive and SetParent note the old active state, change the tree, settle the flags of the
 * whole subtree and only then let RefreshActivation run the hooks, so hooks start from the final
 * flags. World transforms are pulled, not pushed: a query climbs to the root and rebuilds the
 * caches whose inputs changed. Removing a component only marks it and tells the engine; it stays
 * in its object's list for the time being.
 */
#include "platform/engine/object.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace engine {

// ---- Component ----

Engine& Component::engine() const { return object_->engine(); }

bool Component::IsActiveAndEnabled() const {
  return !destroyed_ && enabled_ && object_ && object_->activeInHierarchy();
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on || destroyed_) return;
  enabled_ = on;
  Engine& e = engine();
  if (on) {
    if (object_->activeInHierarchy()) e.RunCreateAndEnable(*this);
  } else if (enabledHookRan_) {
    // Only a component whose enabled hook ran is owed the disabled one; enabledHookRan_ keeps the
    // two paired.
    e.RunDisable(*this);
  }
}

void Component::StartRoutine(std::string_view name, float delaySeconds, std::function<void()> work) {
  if (destroyed_) return;
  Engine& e = engine();
  // Only the object has to be active: a disabled component can still start routines.
  if (!object_->activeInHierarchy()) {
    e.log().Debug("Routine " + std::string(name) + " not started: its object " + object_->name() + " is inactive");
    return;
  }
  double delay = delaySeconds > 0 ? delaySeconds : 0.0;
  e.scheduler().Start(*this, name, e.clock().gameTime + delay, e.clock().frame + 1, std::move(work));
}

void Component::StopRoutine(std::string_view name) {
  if (object_) engine().scheduler().Stop(*this, name);
}

bool Component::IsRoutineRunning(std::string_view name) const {
  return object_ && engine().scheduler().IsRunning(*this, name);
}

// ---- Object ----

Object::Object(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

Object::~Object() = default;

// Works from the top down, as each object reads its parent's flag, which must already be right.
void Object::UpdateActiveInHierarchy() {
  bool now = activeSelf_ && !destroyed_ && (!parent_ || parent_->activeInHierarchy_);
  if (now == activeInHierarchy_) return;  // then nothing beneath changes either
  activeInHierarchy_ = now;
  for (Object* ch : children_) ch->UpdateActiveInHierarchy();
}

void Object::SetActive(bool active) {
  if (activeSelf_ == active || destroyed_) return;
  bool wasActive = activeInHierarchy();
  activeSelf_ = active;
  UpdateActiveInHierarchy();
  RefreshActivation(wasActive);
}

namespace {
// Pre-order walk of the objects under root whose whole chain up to root is active.
template <class F>
void WalkActive(Object& root, F&& f) {
  f(root);
  // Indexed, with the size read again each turn, because hooks run by f may add children. Children
  // are judged by activeSelf, as their hierarchy flags are already false when the subtree has just
  // gone dark.
  for (size_t i = 0; i < root.children().size(); ++i) {
    Object* ch = root.children()[i];
    if (ch->activeSelf() && !ch->destroyed()) WalkActive(*ch, f);
  }
}
}  // namespace

void Object::RefreshActivation(bool wasActive) {
  bool nowActive = activeInHierarchy();
  if (wasActive == nowActive) return;
  Engine& e = *engine_;
  if (nowActive) {
    WalkActive(*this, [&](Object& o) {
      for (size_t i = 0; i < o.components_.size(); ++i) e.RunCreateAndEnable(*o.components_[i]);
    });
  } else {
    // The subtree was active before this change: every object in it whose own flag is set went dark.
    WalkActive(*this, [&](Object& o) {
      for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.enabledHookRan_) e.RunDisable(c);
        // Done for disabled components too, since they can own routines.
        e.scheduler().StopAll(c);
      }
    });
  }
}

Object* Object::child(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[index];
}

void Object::SetParent(Object* parent, bool keepWorld) {
  // Refuses a parent from its own subtree: the cycle would leave walks up parent_ without an end.
  if (parent == parent_ || parent == this || (parent && parent->IsDescendantOf(*this))) return;
  // Read before Detach, which clears parent_. Moving from a parent at x = 5 to one at x = 1, both
  // unturned and unscaled, a child at local x = 2 keeps world x = 7 by getting local 6; without
  // keepWorld it lands at 3. Scale is not adjusted.
  Vec3 wp = Position();
  Quat wr = Rotation();
  bool wasActive = activeInHierarchy();
  Detach();
  parent_ = parent;
  if (parent)
    parent->children_.push_back(this);
  else
    engine_->roots_.push_back(this);
  if (keepWorld) {
    SetPosition(wp);
    SetRotation(wr);
  }
  UpdateActiveInHierarchy();
  RefreshActivation(wasActive);
}

// Leaves the object in neither a parent's list nor the roots, so the caller must put it in one.
void Object::Detach() {
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_ = nullptr;
  } else {
    engine_->RemoveRoot(this);
  }
}

// Follows the first live child of each name and does not go back to try a later one of the same
// name. An empty path gives null.
Object* Object::FindChild(std::string_view path) const {
  const Object* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Object* next = nullptr;
    for (auto* ch : cur->children_)
      if (!ch->destroyed_ && ch->name_ == part) {
        next = ch;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
  }
  return const_cast<Object*>(cur == this ? nullptr : cur);
}

int Object::SiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : engine_->roots_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Gathered from the object up, then reversed: the child at index 2 of a scene root at index 1
// gives 2, 1, 1 and so {1, 1, 2}. Its root's key {1, 1} is a prefix of that, which sorts a parent
// before its children.
void Object::HierarchyKey(std::vector<int>& key) const {
  key.clear();
  const Object* o = this;
  for (; o->parent_; o = o->parent_) key.push_back(o->SiblingIndex());
  key.push_back(o->SiblingIndex());
  key.push_back(o->keptAcrossScenes_ ? 0 : 1);
  std::reverse(key.begin(), key.end());
}

bool Object::BeforeInHierarchy(const Object& other) const {
  std::vector<int> a, b;
  HierarchyKey(a);
  other.HierarchyKey(b);
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

Object& Object::Root() {
  Object* o = this;
  while (o->parent_) o = o->parent_;
  return *o;
}

bool Object::IsDescendantOf(const Object& other) const {
  for (const Object* o = parent_; o; o = o->parent_)
    if (o == &other) return true;
  return false;
}

namespace {
// Versions of world transforms are unique across all objects, so that an object made where a freed one
// stood never passes for it.
thread_local uint64_t lastWorldVersion = 0;
}  // namespace

const Object::WorldCache& Object::World() const {
  WorldCache& c = world_;
  const WorldCache* up = parent_ ? &parent_->World() : nullptr;
  uint64_t upVersion = up ? up->version : 0;
  // The local values are public and can change unannounced, so they are compared with those the
  // cache was made from.
  if (c.version && c.parent == parent_ && c.parentVersion == upVersion && c.position == localPosition &&
      c.rotation == localRotation && c.scale == localScale)
    return c;
  c.position = localPosition;
  c.rotation = localRotation;
  c.scale = localScale;
  c.parent = parent_;
  c.parentVersion = upVersion;
  Mat4 local = Mat4::TRS(localPosition, localRotation, localScale);
  c.matrix = up ? up->matrix * local : local;
  c.worldRotation = up ? up->worldRotation * localRotation : localRotation;
  // A new number no longer matches the parentVersion its children stored, so they rebuild when
  // next asked.
  c.version = ++lastWorldVersion;
  return c;
}

Vec3 Object::Position() const {
  if (!parent_) return localPosition;
  return parent_->World().matrix.TransformPoint(localPosition);
}

void Object::SetPosition(Vec3 world) { localPosition = parent_ ? parent_->InverseTransformPoint(world) : world; }

Quat Object::Rotation() const {
  if (!parent_) return localRotation;
  return parent_->World().worldRotation * localRotation;
}

void Object::SetRotation(Quat world) {
  localRotation = parent_ ? Normalize(parent_->Rotation().Inverse() * world) : world;
}

Vec3 Object::LossyScale() const {
  Vec3 s = localScale;
  // Multiplies scales alone and leaves out rotations, so the result is inexact when a turned
  // object sits under an unevenly scaled one.
  for (const Object* p = parent_; p; p = p->parent_) s = Scale(s, p->localScale);
  return s;
}

Mat4 Object::WorldMatrix() const { return World().matrix; }

Vec3 Object::InverseTransformPoint(Vec3 world) const { return WorldMatrix().Inverse().TransformPoint(world); }

void Object::LookAt(Vec3 target, Vec3 up) {
  Vec3 d = target - Position();
  // A target this close gives no usable direction, so the rotation stays.
  if (Length(d) < 1e-6f) return;
  SetRotation(Quat::LookRotation(d, up));
}

void Object::Attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.object_ = this;
  components_.push_back(std::move(component));
  // A stored null answer would otherwise hide the new component from GetComponent.
  lookups_.clear();
  engine_->ComponentAttached(c);
}

void Object::RemoveComponent(Component& component) {
  if (component.destroyed_ || component.object_ != this) return;
  component.destroyed_ = true;
  lookups_.clear();
  // Weak references read as empty and routines stop at once, though the component itself is still
  // in the list.
  component.MarkDead();
  engine_->scheduler().StopAll(component);
  engine_->anyDestroyed_ = true;
}

void Object::SendTriggerEnter(Object& trigger) {
  if (destroyed_) return;
  // By index, since a hook may attach components and so move the vector's storage. Components that
  // have not started yet are passed over.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (c.IsActiveAndEnabled() && c.started_) c.OnTriggerEnter(trigger);
  }
}

}  // namespace engine
