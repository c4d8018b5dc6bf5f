// Timed routines keyed by (owner, name), waiting in game time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;

/// One-shot timers: each run waits its delay, then does its work once. A routine that repeats starts a
/// fresh run of itself by name from inside its work. Runs are owned by a component: they die with it,
/// and stop when its object is deactivated.
class Scheduler {
 public:
  void Start(Component& owner, std::string_view name, double dueGameTime, uint64_t notBeforeFrame,
             std::function<void()> work);
  /// Stops every pending run of the name for this owner.
  void Stop(const Component& owner, std::string_view name);
  void StopAll(const Component& owner);
  bool IsRunning(const Component& owner, std::string_view name) const;
  /// Runs every run due at this game time and frame, in the order they fell due (ties: start order).
  /// Runs started during this call wait for a later call.
  void RunDue(double gameTime, uint64_t frame);
  size_t pending() const { return runs_.size(); }

 private:
  struct Run {
    const Component* owner;
    std::string name;
    double due;
    uint64_t notBeforeFrame;
    uint64_t order;
    std::function<void()> work;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Run>> runs_;
  std::vector<std::shared_ptr<Run>> inFlight_;  // the batch RunDue is working through
  uint64_t nextOrder_ = 0;
};

}  // namespace engine
