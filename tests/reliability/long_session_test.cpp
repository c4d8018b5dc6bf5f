// A long session does not grow: menu -> race -> result -> menu, many times over, keeps the same number of
// live objects and about the same resident memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "content/content.h"
#include "content/track_files.h"
#include "data/game.h"
#include "data/object_names.h"
#include "platform/backends/headless/headless.h"
#include "platform/physics/physics.h"
#include "race/race_manager.h"
#include "race/race_ui.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. That test sits in an
// #if of its own because a compiler without __has_feature could not parse it on the #elif line.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Takes the second field of statm, the resident pages, and multiplies it by the page size: 25600
// pages of 4096 bytes give 100 MB. A file that cannot be opened or parsed yields 0.
double ResidentMegabytes() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double Mean(const std::vector<double>& v, size_t from, size_t count) {
  return std::accumulate(v.begin() + from, v.begin() + from + count, 0.0) / count;
}

}  // namespace

TEST(LongSession, TwoHundredRacesLeaveNothingBehind) {
  engine::Engine e({.seed = 5, .screenWidth = 960, .screenHeight = 540});
  engine::PhysicsWorld::Install(e);
  content::RegisterGame(e);
  engine::HeadlessBackend backend(e);
  e.LoadScene(0);
  backend.RunFrames(3);
  std::vector<double> objects, memory;
  const int cycles = 200;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    // The level selection's choice, then its race button's scene load.
    e.settings().SetInt("Kalo_Level", 0);
    // The remainder walks through the tracks in turn and starts over after the last. The scene
    // loaded below uses the same index, so the setting and the scene agree.
    e.settings().SetInt("Kalo_TrackNumber", cycle % content::TrackCount());
    e.settings().SetInt("Kalo_Difficulty", 1);
    e.settings().SetInt("Kalo_TotalLaps", 2);
    ASSERT_TRUE(e.LoadScene(kalo::names::TrackSceneName(cycle % content::TrackCount())));
    backend.RunFrames(3);
    auto* rm = e.FindComponent<kalo::RaceManager>();
    ASSERT_NE(rm, nullptr) << "cycle " << cycle;
    ASSERT_NE(rm->myCar, nullptr);
    // The player crosses the line for the last time.
    rm->RaceComplete(rm->myCar);
    backend.RunFrames(3);
    kalo::RaceUI* ui = rm->raceUI.Get();
    ASSERT_TRUE(ui && ui->wonPanel && ui->wonPanel->activeInHierarchy()) << "cycle " << cycle;
    engine::Object* home = ui->wonPanel->FindChild(kalo::names::Path({kalo::names::kCard, kalo::names::kButtonHome}));
    // The button is looked up by its path first; failing that, the loop below accepts a button
    // named Button_Home anywhere under the panel.
    if (!home)
      for (auto* b : ui->wonPanel->GetComponentsInChildren<engine::Button>())
        if (b->object().name() == "Button_Home") home = &b->object();
    ASSERT_NE(home, nullptr);
    home->GetComponent<engine::Button>()->Click();
    backend.RunFrames(4);
    // Being back in scene 0 makes the samples comparable: objects and memory are measured at the
    // same point of every cycle.
    ASSERT_EQ(e.sceneIndex(), 0) << "cycle " << cycle;
    objects.push_back(static_cast<double>(e.liveObjectCount()));
    memory.push_back(ResidentMegabytes());
    if (std::getenv("KALO_TRACE_MEMORY") && cycle % 20 == 0) std::printf("cycle %d: %.2f MB\n", cycle, memory.back());
  }
  std::printf("live objects %.0f -> %.0f, resident memory %.1f MB -> %.1f MB\n", objects.front(), objects.back(),
              Mean(memory, 20, 20), Mean(memory, cycles - 20, 20));
  // Exact comparison of doubles works here because the counts are whole numbers, so equal counts
  // give equal sums and means.
  EXPECT_EQ(Mean(objects, 0, 20), Mean(objects, cycles - 20, 20)) << "live objects grew";
  EXPECT_EQ(objects.front(), objects.back());
  // AddressSanitizer keeps freed blocks in quarantine, so resident memory climbs without a leak;
  // the object counts above are still checked. The memory baseline is cycles 20 to 39, which
  // leaves the first twenty for caches and pools to fill.
  if (!kSanitized) {
    // Allocator noise aside, memory must level off: the last twenty cycles within 8 MB of the first twenty.
    EXPECT_LT(Mean(memory, cycles - 20, 20), Mean(memory, 20, 20) + 8.0)
        << "resident memory grew from " << Mean(memory, 20, 20) << " MB to " << Mean(memory, cycles - 20, 20) << " MB";
  }
}
