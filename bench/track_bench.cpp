// Track scenes: time from track data to the first frame (median of several builds), and triangle counts.
// The whole race scene counts: reading the file, the road, walls and scenery, the physics world taking
// in the colliders, the race contents with eleven cars, and the first frame. Target: under 50 ms per track.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "content/content.h"
#include "content/testing/field_race.h"
#include "content/track_files.h"
#include "content/track_geometry.h"
#include "content/track_scene.h"
#include "platform/engine/engine.h"

namespace {

// The track's parts are drawn in cells, one child object each.
int Triangles(engine::Engine& e, const char* name) {
  engine::Object* o = e.Find(name);
  int n = 0;
  if (o)
    for (auto* r : o->GetComponentsInChildren<engine::MeshRenderer>())
      if (r->mesh) n += r->mesh->triangleCount();
  return n;
}

}  // namespace

int main() {
  constexpr int kRuns = 15;
  auto game = content::testing::MakeGame(/*physics=*/true);
  engine::Engine& e = *game;
  e.settings().SetInt("Kalo_Level", 46);  // ten opponents: the fullest grid
  std::printf("%-8s %-18s %7s %9s %9s %8s %8s %8s %8s %9s\n", "scene", "name", "length", "median ms", "worst ms",
              "road", "walls", "scenery", "lights", "all tris");
  bool allUnder = true;
  for (int n = 0; content::FindTrackFile(n); ++n) {
    const std::string scene = kalo::names::TrackSceneName(n);
    e.settings().SetInt("Kalo_TrackNumber", n);
    std::vector<double> ms;
    for (int run = 0; run < kRuns; ++run) {
      auto t0 = std::chrono::steady_clock::now();
      e.LoadScene(scene);  // between frames: builds at once
      e.Tick(1.0f / 60);   // the first frame: creation, start hooks
      auto t1 = std::chrono::steady_clock::now();
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    int all = 0;
    for (auto* r : e.FindComponents<engine::MeshRenderer>(true))
      if (r->mesh) all += r->mesh->triangleCount();
    auto parsed = content::ParseTrack(content::FindTrackFile(n)->name, content::FindTrackFile(n)->text);
    float length = parsed.ok() ? content::SampleTrack(*parsed.track).length : 0;
    std::printf("%-8s %-18s %6.0fm %9.2f %9.2f %8d %8d %8d %8d %9d\n", scene.c_str(),
                parsed.ok() ? parsed.track->name.c_str() : "?", length, ms[ms.size() / 2], ms.back(),
                Triangles(e, "Road"), Triangles(e, "Walls"), Triangles(e, "Scenery"), Triangles(e, "Scenery Lights"),
                all);
    allUnder = allUnder && ms[ms.size() / 2] < 50;
  }
  std::printf("target: median under 50 ms per track: %s\n", allUnder ? "met" : "NOT met");
  return 0;
}
