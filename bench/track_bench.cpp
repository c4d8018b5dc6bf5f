// Track scenes: time from track data to the first frame (median of several builds), and triangle counts.
// Target: under 50 ms per track.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "content/content.h"
#include "content/track_files.h"
#include "content/track_scene.h"
#include "platform/engine/engine.h"

namespace {

int Triangles(engine::Engine& e, const char* name) {
  engine::Object* o = e.Find(name);
  auto* r = o ? o->GetComponent<engine::MeshRenderer>() : nullptr;
  return r && r->mesh ? r->mesh->triangleCount() : 0;
}

}  // namespace

int main() {
  constexpr int kRuns = 15;
  engine::Engine e;
  content::RegisterGame(e);
  std::printf("%-8s %-18s %9s %9s %8s %8s %8s %8s %9s\n", "scene", "name", "median ms", "worst ms", "road", "walls",
              "scenery", "lights", "all tris");
  bool allUnder = true;
  for (int n = 0; content::FindTrackFile(n); ++n) {
    const std::string scene = content::TrackSceneName(n);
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
    std::printf("%-8s %-18s %9.2f %9.2f %8d %8d %8d %8d %9d\n", scene.c_str(), parsed.ok() ? parsed.track->name.c_str() : "?",
                ms[ms.size() / 2], ms.back(), Triangles(e, "Road"), Triangles(e, "Walls"), Triangles(e, "Scenery"),
                Triangles(e, "Scenery Lights"), all);
    allUnder = allUnder && ms[ms.size() / 2] < 50;
  }
  std::printf("target: median under 50 ms per track: %s\n", allUnder ? "met" : "NOT met");
  return 0;
}
