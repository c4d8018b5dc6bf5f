// Signal: a broadcast from one component to the components that listen, so that the one announcing a change
// need not know who shows it. A listener is called only while it is active and enabled, and is forgotten
// once it is destroyed; it never has to disconnect.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/object.h"

namespace engine {

class Signal {
 public:
  /// Calls `call` on every Emit while `listener` is active and enabled. Connecting the same listener
  /// again replaces its call, so a component may connect each time it is enabled.
  void Connect(Component& listener, std::function<void()> call) {
    for (auto& slot : slots_)
      if (slot.listener == &listener) {
        slot.call = std::move(call);
        return;
      }
    slots_.push_back({Weak<Component>(listener), std::move(call)});
  }

  void Emit() {
    std::erase_if(slots_, [](const Slot& s) { return !s.listener; });
    // A call may connect further listeners: call the ones connected now, from a copy.
    std::vector<Slot> now = slots_;
    for (auto& slot : now)
      if (Component* c = slot.listener.Get(); c && c->IsActiveAndEnabled()) slot.call();
  }

  size_t listenerCount() const {
    size_t n = 0;
    for (auto& slot : slots_) n += slot.listener ? 1 : 0;
    return n;
  }

 private:
  struct Slot {
    Weak<Component> listener;
    std::function<void()> call;
  };
  std::vector<Slot> slots_;
};

}  // namespace engine
