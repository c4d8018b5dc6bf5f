// A headless race of eleven cars on every track, driven to the result panel by the scripted player:
// simulated seconds per CPU second (each race's frames, then the whole process with start-up and every
// scene's building), CPU ms per frame (median, p99), peak resident memory, and a hash of every body's pose at
// the end of each race: a speed-up that leaves the driving alone leaves the hashes alone.
// Usage: race_bench [laps]   (bench/torcs_compare.sh runs it beside TORCS)
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "apps/autoplay.h"
#include "content/content.h"
#include "data/object_names.h"
#include "platform/backends/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/physics/testing/scenarios.h"

namespace {

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double PeakResidentMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  int laps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  constexpr int kFullField = 46;  // "LEVEL 47": ten opponents
  std::printf("%-7s %8s %10s %12s %12s %9s %s\n", "track", "frames", "game s", "sim s/CPU s", "ms/frame", "p99 ms",
              "result");
  double totalGameSeconds = 0;
  for (int track = 0; track < 8; ++track) {
    engine::Engine e({.seed = 11, .screenWidth = 1280, .screenHeight = 720});
    engine::PhysicsWorld::Install(e);
    content::RegisterGame(e);
    engine::HeadlessBackend backend(e);
    e.LoadScene(0);
    backend.RunFrames(2);
    e.settings().SetInt("Kalo_Level", kFullField);
    e.settings().SetInt("Kalo_TrackNumber", track);
    e.settings().SetInt("Kalo_Difficulty", 19);
    e.settings().SetInt("Kalo_TotalLaps", laps);
    e.LoadScene(kalo::names::TrackSceneName(track));
    app::AutoPlayer player(e, {.levels = {kFullField}, .tries = 1});
    backend.beforeTick = [&](engine::Engine&) { player.BeforeFrame(); };
    std::vector<double> frameMs;
    double start = e.clock().gameTime;
    while (!player.done() && frameMs.size() < 60 * 60 * 12) {
      double t0 = ThreadCpuMs();
      backend.Frame();
      frameMs.push_back(ThreadCpuMs() - t0);
    }
    double gameSeconds = e.clock().gameTime - start;
    totalGameSeconds += gameSeconds;
    double cpuMs = 0;
    for (double ms : frameMs) cpuMs += ms;
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    const char* result = player.races().empty() ? "no result" : (player.races()[0].won ? "won" : "lost");
    std::printf("Track%-2d %8zu %10.1f %12.1f %12.3f %9.3f %s, place %d/11, poses %016llx\n", track, frameMs.size(),
                gameSeconds, gameSeconds / (cpuMs / 1000.0), sorted[sorted.size() / 2],
                sorted[sorted.size() * 99 / 100], result, player.races().empty() ? 0 : player.races()[0].place,
                static_cast<unsigned long long>(engine::testing::HashBodyPoses(e)));
  }
  // The whole process, start-up and every scene's building included, as one compares with another program.
  double cpu = ProcessCpuSeconds();
  std::printf("whole process: %.1f simulated seconds in %.2f CPU seconds: %.1f simulated seconds per CPU second\n",
              totalGameSeconds, cpu, totalGameSeconds / cpu);
  std::printf("peak resident memory %.1f MB\n", PeakResidentMb());
  return 0;
}
