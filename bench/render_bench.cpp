// Renderer cost of race frames at 960x540 through SDL's offscreen driver, in two scenes:
//  - "boxes": 11 box cars (six parts each) on a ground plane under a sun with shadows, three widgets;
//  - "race": the real game on Track0 with ten opponents (a level of the career), every car driven by the
//    computer, the race's heads-up display over it.
// Prints medians per frame of draw calls, triangles, the main thread's CPU time over the game's own frame
// (Tick: logic and physics; then culling, batching and draw submission) and the whole frame time including
// the rasterising; then the peak memory of the process.
//
//   taskset -c 0,1 build/release/bench/render_bench [frames] [boxes|race|both] [frame.png]
// With a file name, the last race frame is saved there as PNG, to see what was measured.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/testing/field_race.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/backends/sdl/sdl_backend.h"
#include "race/race_manager.h"
#include "tests/platform/render/render_scene.h"

namespace {

/// Drives the box cars forward and weaves them a little, so that every transform changes every frame.
class Drive : public engine::Component {
 public:
  void OnFrame() override {
    float t = static_cast<float>(engine().clock().gameTime);
    engine::Object& o = object();
    o.localPosition.z += 8 * engine().clock().gameDelta;
    if (o.localPosition.z > 60) o.localPosition.z -= 60;
    o.localRotation = engine::Quat::Euler(0, 6 * std::sin(t + o.localPosition.x), 0);
  }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

engine::WindowSettings BenchWindow() {
  engine::WindowSettings ws;
  ws.width = 960;
  ws.height = 540;
  ws.vsync = false;
  ws.finishEachFrame = true;  // frame times include the rasterising
  ws.fixedFrameSeconds = 1.0f / 60;
  ws.audio = false;
  return ws;
}

/// Measures `frames` frames and prints the figures.
void Measure(const char* name, engine::SdlBackend& backend, int frames) {
  std::vector<double> cpu, tick, submit, whole, draws, tris;
  for (int i = 0; i < frames; ++i) {
    if (!backend.Frame()) break;
    const engine::FrameTimes& t = backend.times();
    const engine::RenderStats& s = backend.renderer().stats();
    tick.push_back(t.tickMs);
    submit.push_back(t.submitMs);
    cpu.push_back(t.gameCpuMs);
    whole.push_back(t.frameMs);
    draws.push_back(s.drawCalls);
    tris.push_back(static_cast<double>(s.triangles));
  }
  const engine::RenderStats& s = backend.renderer().stats();
  std::printf("%s: 960x540, %d mesh renderers drawn, %d culled, %d casting shadows, %zu frames\n", name, s.meshesDrawn,
              s.meshesCulled, s.shadowCasters, whole.size());
  std::printf("  draw calls per frame      %.0f   (target <= 150)\n", Median(draws));
  std::printf("  triangles per frame       %.0f   (target <= 250000)\n", Median(tris));
  std::printf("  game frame CPU, median    %.3f ms  (main thread's CPU time over Tick + culling/batching/submission)\n",
              Median(cpu));
  std::printf(
      "  game frame wall, median   %.3f ms  (Tick %.3f ms + submission %.3f ms; submission waits where the\n"
      "                            software renderer must finish the shadow map before the main pass)\n",
      Median(tick) + Median(submit), Median(tick), Median(submit));
  std::printf("  whole frame, median       %.2f ms  (with rasterising, glFinish before swap)\n", Median(whole));
}

int Boxes(int frames) {
  engine::Engine e;
  engine::SdlBackend backend(e, BenchWindow());
  if (backend.Open() != engine::OpenResult::Opened) {
    std::fprintf(stderr, "render_bench: no GL ES window: %s\n", backend.problem().c_str());
    return 1;
  }
  render_test::TestScene scene;
  render_test::BuildTestScene(e, scene, 11);
  for (engine::Object* car : scene.cars) car->AddComponent<Drive>();
  for (int i = 0; i < 30; ++i) backend.Frame();
  Measure("boxes", backend, frames);
  return 0;
}

int Race(int frames, const std::string& shot) {
  auto game = content::testing::MakeGame(/*physics=*/true);
  engine::Engine& e = *game;
  engine::SdlBackend backend(e, BenchWindow());
  if (backend.Open() != engine::OpenResult::Opened) {
    std::fprintf(stderr, "render_bench: no GL ES window: %s\n", backend.problem().c_str());
    return 1;
  }
  e.settings().SetInt("Kalo_Level", 46);  // a level with ten opponents
  e.settings().SetInt("Kalo_TrackNumber", 0);
  e.settings().SetInt("Kalo_Difficulty", 19);
  e.settings().SetInt("Kalo_TotalLaps", 3);
  e.LoadScene("Track0");
  backend.Frame();
  engine::Object* managerObject = e.Find("RaceManager");
  auto* manager = managerObject ? managerObject->GetComponent<kalo::RaceManager>() : nullptr;
  if (!manager || manager->raceCars.size() != 11) {
    std::fprintf(stderr, "render_bench: the race did not set itself up with eleven cars\n");
    return 1;
  }
  if (engine::Object* player = manager->playerCarObject.Get()) player->AddComponent<engine::ComputerDriver>();
  // Past the start lights (4 s) and into the first bends.
  for (int i = 0; i < 60 * 6; ++i) backend.Frame();
  Measure("race (Track0, 11 cars)", backend, frames);
  if (!shot.empty()) {
    backend.CaptureNextFrame();
    backend.Frame();
    engine::Picture p;
    p.width = backend.width();
    p.height = backend.height();
    p.rgba = backend.capture();
    std::vector<uint8_t> png = engine::EncodePng(p);
    std::FILE* f = std::fopen(shot.c_str(), "wb");
    bool ok = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "render_bench: cannot write %s\n", shot.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  std::string which = argc > 2 ? argv[2] : "both";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  int status = 0;
  if (which == "boxes" || which == "both") status |= Boxes(frames);
  if (which == "race" || which == "both") status |= Race(frames, argc > 3 ? argv[3] : "");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory of the process: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return status;
}
