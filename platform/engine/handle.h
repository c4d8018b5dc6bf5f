// Non-owning references that know when their target is gone.
#pragma once

#include <memory>

namespace engine {

/// Shared liveness token: the owner clears `alive` the moment it is destroyed.
struct Liveness {
  bool alive = true;
};

/// Base of everything a Weak can point at (scene objects and components).
class Tracked {
 public:
  Tracked() : life_(std::make_shared<Liveness>()) {}
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked() { life_->alive = false; }

  bool IsAlive() const { return life_->alive; }
  const std::shared_ptr<Liveness>& liveness() const { return life_; }

  /// Makes every Weak to this read as empty; the memory may go later.
  void MarkDead() { life_->alive = false; }

 private:
  std::shared_ptr<Liveness> life_;
};

/// A reference across frames: reads as empty once its target has been destroyed (even before the memory goes).
template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(std::nullptr_t) {}
  Weak(T* target) { Reset(target); }
  Weak(T& target) { Reset(&target); }
  template <class U>
  Weak(const Weak<U>& other) {
    Reset(other.Get());
  }

  void Reset(T* target = nullptr) {
    ptr_ = target;
    life_ =
        target ? std::weak_ptr<Liveness>(static_cast<const Tracked*>(target)->liveness()) : std::weak_ptr<Liveness>();
  }

  /// The target, or null when there is none or it has been destroyed.
  T* Get() const {
    if (!ptr_) return nullptr;
    auto l = life_.lock();
    return (l && l->alive) ? ptr_ : nullptr;
  }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  bool operator==(const Weak& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<Liveness> life_;
};

}  // namespace engine
