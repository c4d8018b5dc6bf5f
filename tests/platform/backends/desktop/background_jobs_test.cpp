/*
 * Checks that queued jobs all run and that their results are handed over in queue order.
 */
#include "platform/backends/desktop/background_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace engine {
namespace {

TEST(BackgroundJobs, ResultsComeBackInOrderOnlyWhenTaken) {
  BackgroundJobs<int> jobs;
  for (int k = 0; k < 20; ++k) jobs.Run([k] { return k; });
  // Without this wait, Take could return before all twenty jobs had finished.
  jobs.WaitIdle();
  std::vector<int> got = jobs.Take();
  ASSERT_EQ(got.size(), 20u);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(got[k], k);
  EXPECT_TRUE(jobs.Take().empty()) << "each result is handed over once";
}

TEST(BackgroundJobs, EveryQueuedJobRunsEvenWhenTheOwnerGoesFirst) {
  // Declared outside the block so that it outlives the jobs, which hold a reference to it.
  std::atomic<int> ran{0};
  {
    BackgroundJobs<int> jobs;
    for (int k = 0; k < 5; ++k)
      jobs.Run([&ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ++ran;
      });
  }  // no wait: the destructor finishes the queue
  EXPECT_EQ(ran.load(), 5);
}

}  // namespace
}  // namespace engine
