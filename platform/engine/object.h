// Scene objects and the components they own, with the engine's lifecycle hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/math.h"

namespace engine {

class Engine;
class Object;

/// Behaviour attached to an object. Hooks run only while the object is active in the hierarchy,
/// the component is enabled and nothing has destroyed it.
class Component : public Tracked {
 public:
  virtual ~Component() = default;

  Object& object() const { return *object_; }
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  /// Switching a component off runs its disabled hook (when its object is active), on runs its enabled hook.
  void SetEnabled(bool on);
  /// Enabled, on an object active in the hierarchy, and not destroyed.
  bool IsActiveAndEnabled() const;
  bool destroyed() const { return destroyed_; }

  // Timed routines owned by this component; see Scheduler.
  void StartRoutine(std::string_view name, float delaySeconds, std::function<void()> work);
  void StopRoutine(std::string_view name);
  bool IsRoutineRunning(std::string_view name) const;

 protected:
  // Hooks, in the order an object lives through them.
  /// Once, the first time the object is active in the hierarchy (at once when it already is).
  virtual void OnCreate() {}
  /// Each time the component becomes active and enabled.
  virtual void OnEnable() {}
  /// Once, before the component's first frame or physics step.
  virtual void OnStart() {}
  // The per-step and per-frame hooks below are called only on components whose class overrides them: the
  // base versions tell the engine that a class has none (so never call them from an override).
  /// Once per fixed physics step of game time, before the world steps.
  virtual void OnPhysicsStep(float /*stepSeconds*/) { lacksHooks_ |= kPhysicsStepHook; }
  /// Once per frame.
  virtual void OnFrame() { lacksHooks_ |= kFrameHook; }
  /// Once per frame, after every frame hook and due routine (cameras follow here).
  virtual void OnLateFrame() { lacksHooks_ |= kLateFrameHook; }
  /// The object's body entered a trigger volume; trigger is the volume's object.
  virtual void OnTriggerEnter(Object& /*trigger*/) {}
  /// Each time the component stops being active and enabled (also just before it is destroyed).
  virtual void OnDisable() {}
  /// Once, when the component goes for good (at the end of the frame of the destroy request).
  virtual void OnDestroy() {}

 private:
  friend class Object;
  friend class Engine;
  enum : uint8_t { kPhysicsStepHook = 1, kFrameHook = 2, kLateFrameHook = 4 };
  uint8_t lacksHooks_ = 0;    // hooks whose base version ran: the class does not override them
  uint64_t attachOrder_ = 0;  // when it was attached, counted across the engine
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool enabledHookRan_ = false;  // the enabled hook ran and the disabled hook is still owed
  bool started_ = false;
  bool startQueued_ = false;
  bool deferred_ = false;  // waiting for the open build to close
  bool destroyed_ = false;
};

/// A named node of a scene: tag, active flag, parent and ordered children, transform, components.
/// Objects are owned by the engine; refer to them across frames with Weak<Object>.
class Object : public Tracked {
 public:
  Object(Engine& engine, std::string name);
  ~Object() override;

  Engine& engine() const { return *engine_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  uint64_t id() const { return id_; }

  // Activation. Activating an inactive object runs the enabling hooks of its subtree; activating an
  // active one runs nothing.
  bool activeSelf() const { return activeSelf_; }
  /// Active itself and every ancestor, and not destroyed.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool destroyed() const { return destroyed_; }

  // Hierarchy.
  Object* parent() const { return parent_; }
  const std::vector<Object*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Object* child(int index) const;
  /// Makes this object a child of parent (null: a root), appended last. Keeps the local transform unless
  /// keepWorld is set.
  void SetParent(Object* parent, bool keepWorld = false);
  /// Direct child by exact name, or a path of names separated by "/" ("Image_Status/Text_Price").
  /// Inactive children are found too.
  Object* FindChild(std::string_view nameOrPath) const;
  /// Index among the parent's children (or among the roots).
  int SiblingIndex() const;
  Object& Root();
  /// Whether this object comes before `other` in hierarchy order, the order of the engine's lookups (kept
  /// roots first, then the scene's; each subtree in pre-order).
  bool BeforeInHierarchy(const Object& other) const;
  /// The object's place in hierarchy order as a word to compare: 0 for a kept root's tree, 1 for another's,
  /// then its root's index among the roots and each index among siblings down to it.
  void HierarchyKey(std::vector<int>& key) const;
  bool IsDescendantOf(const Object& other) const;

  // Transform. Local values are relative to the parent. World values are kept from the last time they
  // were asked for and made again when a local value here or above has changed since.
  Vec3 localPosition{};
  Quat localRotation{};
  Vec3 localScale{1, 1, 1};

  Vec3 Position() const;
  void SetPosition(Vec3 world);
  Quat Rotation() const;
  void SetRotation(Quat world);
  Vec3 LossyScale() const;
  Mat4 WorldMatrix() const;
  /// A number that stays the same for as long as the object's place in the world (position, rotation and
  /// scale, its own and its parents') stays the same: cheaper to compare than the pose itself.
  uint64_t WorldVersion() const { return World().version; }
  Vec3 Forward() const { return Rotation().Rotate({0, 0, 1}); }
  Vec3 Right() const { return Rotation().Rotate({1, 0, 0}); }
  Vec3 Up() const { return Rotation().Rotate({0, 1, 0}); }
  /// Turns the object so that its forward axis points at target (world position).
  void LookAt(Vec3 target, Vec3 up = {0, 1, 0});
  Vec3 TransformPoint(Vec3 local) const { return WorldMatrix().TransformPoint(local); }
  Vec3 InverseTransformPoint(Vec3 world) const;

  // Components.
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  /// First live component of the class (or derived from it), or null.
  template <class T>
  T* GetComponent() const {
    // Hooks ask this every frame and step: a class asked before is answered from the object's own list of
    // answers, which every change of its components empties.
    const std::type_info* type = &typeid(T);
    for (const Lookup& l : lookups_)
      if (l.type == type) return static_cast<T*>(l.found);
    T* found = nullptr;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) {
          found = t;
          break;
        }
    lookups_.push_back({type, found});
    return found;
  }
  /// First live component of the class on this object or any descendant (inactive included).
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto* ch : children_)
      if (!ch->destroyed_)
        if (auto* t = ch->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren() const {
    std::vector<T*> out;
    CollectInChildren(out);
    return out;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  /// Destroys one component at the end of the frame; its object stays.
  void RemoveComponent(Component& component);

  /// Whether the object asked to be kept when another scene loads (set on its root).
  bool keptAcrossScenes() const { return keptAcrossScenes_; }

  // Used by the engine and the physics layer.
  void SendTriggerEnter(Object& trigger);

 private:
  friend class Engine;
  friend class Component;
  void Attach(std::unique_ptr<Component> component);
  template <class T>
  void CollectInChildren(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto* ch : children_)
      if (!ch->destroyed_) ch->CollectInChildren(out);
  }
  void Detach();
  void RefreshActivation(bool wasActive);
  /// Brings activeInHierarchy_ of this subtree up to date after a change of flags or parents.
  void UpdateActiveInHierarchy();

  struct WorldCache {
    Vec3 position{};  // the local values it was made from
    Quat rotation{};
    Vec3 scale{};
    const Object* parent = nullptr;
    uint64_t parentVersion = 0;
    uint64_t version = 0;  // new each time it is made again; 0: never made
    Mat4 matrix;
    Quat worldRotation{};
  };
  /// This object's world transform, made again only when it is out of date.
  const WorldCache& World() const;
  mutable WorldCache world_;

  Engine* engine_;
  uint64_t id_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;  // kept up to date by SetActive, SetParent and destruction
  bool destroyed_ = false;
  bool keptAcrossScenes_ = false;
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  struct Lookup {
    const std::type_info* type;
    void* found;  // the component as that class, or null
  };
  mutable std::vector<Lookup> lookups_;  // GetComponent's answers since the components last changed
};

}  // namespace engine
