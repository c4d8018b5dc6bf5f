// Frame overhead of the engine itself: many objects with a frame hook and many pending routines.
#include <benchmark/benchmark.h>

#include "platform/engine/engine.h"

namespace {

struct Spinner : engine::Component {
  float angle = 0;
  void OnFrame() override { angle += engine().clock().gameDelta; }
};

void BM_FrameWithObjectsAndRoutines(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  const int routines = static_cast<int>(state.range(1));
  engine::Engine e;
  std::vector<Spinner*> spinners;
  for (int i = 0; i < objects; ++i)
    spinners.push_back(&e.CreateObject("Obj " + std::to_string(i)).AddComponent<Spinner>());
  // Routines that re-arm themselves far in the future, so the count stays constant while the scheduler
  // still looks at every one each frame.
  for (int i = 0; i < routines; ++i) spinners[i % objects]->StartRoutine("Wait", 1e6f, [] {});
  for (auto _ : state) e.Tick(1.0f / 60.0f);
  state.counters["pending_routines"] = static_cast<double>(e.scheduler().pending());
}
BENCHMARK(BM_FrameWithObjectsAndRoutines)->Args({1000, 200})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
