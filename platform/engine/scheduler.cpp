/*
 * Holds one-shot runs and executes those that are due when the caller passes in the game time and
 * frame. RunDue takes the due runs out of runs_ and shares them with inFlight_, so a Stop called
 * from inside a run's work can still cancel later ones in the same batch.
 */
#include "platform/engine/scheduler.h"

#include <algorithm>

namespace engine {

void Scheduler::Start(Component& owner, std::string_view name, double dueGameTime, uint64_t notBeforeFrame,
                      std::function<void()> work) {
  auto run = std::make_shared<Run>();
  *run = {&owner, std::string(name), dueGameTime, notBeforeFrame, nextOrder_++, std::move(work)};
  runs_.push_back(std::move(run));
}

void Scheduler::Stop(const Component& owner, std::string_view name) {
  for (auto& r : runs_)
    if (r->owner == &owner && r->name == name) r->cancelled = true;
  for (auto& r : inFlight_)
    if (r->owner == &owner && r->name == name) r->cancelled = true;
  std::erase_if(runs_, [](const auto& r) { return r->cancelled; });
}

void Scheduler::StopAll(const Component& owner) {
  for (auto& r : runs_)
    if (r->owner == &owner) r->cancelled = true;
  for (auto& r : inFlight_)
    if (r->owner == &owner) r->cancelled = true;
  std::erase_if(runs_, [](const auto& r) { return r->cancelled; });
}

// Looks only at waiting runs: from inside its own work a routine reads as not running unless it
// has been started again.
bool Scheduler::IsRunning(const Component& owner, std::string_view name) const {
  for (auto& r : runs_)
    if (!r->cancelled && r->owner == &owner && r->name == name) return true;
  return false;
}

void Scheduler::RunDue(double gameTime, uint64_t frame) {
  // A small tolerance keeps float steps that add up to the delay from slipping a frame.
  constexpr double kTolerance = 1e-6;
  std::vector<std::shared_ptr<Run>> due;
  for (auto& r : runs_)
    if (r->notBeforeFrame <= frame && r->due <= gameTime + kTolerance) due.push_back(r);
  if (due.empty()) return;
  // The test must match the one that filled the batch, or a run would be lost or done twice.
  // Taking runs out before any work starts lets that work call Start and Stop freely.
  std::erase_if(runs_, [&](const auto& r) { return r->notBeforeFrame <= frame && r->due <= gameTime + kTolerance; });
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    return a->due != b->due ? a->due < b->due : a->order < b->order;
  });
  inFlight_ = due;
  for (auto& r : due) {
    // Stopping a name also stops a run of it that fell due in this same batch.
    if (r->cancelled) continue;
    r->cancelled = true;
    auto work = std::move(r->work);
    work();
  }
  inFlight_.clear();
}

}  // namespace engine
