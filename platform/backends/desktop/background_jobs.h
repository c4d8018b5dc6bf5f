// Jobs run off the main thread, one after another, so that a frame never waits for slow work (PNG encoding,
// writing files); what they return waits for the main thread to take it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

/// Whether this build may start threads: the browser build has none unless it is built with them, and there
/// the jobs run on the calling thread instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kWorkerThreads = false;
#else
inline constexpr bool kWorkerThreads = true;
#endif

/// One worker thread, started with the first job. Every job handed in runs, in order, even when the owner
/// goes first: the destructor waits for the queue to empty.
template <class Result>
class BackgroundJobs {
 public:
  BackgroundJobs() = default;
  ~BackgroundJobs() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  /// Queues a job (or, without threads, runs it at once).
  void Run(std::function<Result()> job) {
    if (!kWorkerThreads) {
      Result r = job();
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.push_back(std::move(r));
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
      if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    }
    wake_.notify_all();
  }
  /// What the jobs finished since the last call returned, in the order they ran.
  std::vector<Result> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Result> out;
    out.swap(finished_);
    return out;
  }
  /// Waits until every job handed in so far has finished (shutdown, tests; never inside a frame).
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping with nothing left to do
      std::function<Result()> job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      Result r = job();
      lock.lock();
      finished_.push_back(std::move(r));
      busy_ = false;
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<Result()>> jobs_;
  std::vector<Result> finished_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;  // last: it starts after, and is joined before, everything it uses
};

}  // namespace engine
