// Renderer cost of a race-sized frame: 11 box cars (six parts each) on a ground plane under a sun with
// shadows, a chase-style camera and a few widgets, at 960x540 through SDL's offscreen driver.
// Prints per-frame draw calls, triangles, the CPU time of the game's own frame (Tick plus culling,
// batching and draw submission) and the whole frame time including rasterising (medians).
//
//   taskset -c 0,1 build/release/bench/render_bench [frames] [shadow map texels per side]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backends/sdl/sdl_backend.h"
#include "tests/platform/render/render_scene.h"

namespace {

/// Drives the cars forward and weaves them a little, so that every transform changes every frame.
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

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::Engine e;
  engine::WindowSettings ws;
  ws.width = 960;
  ws.height = 540;
  ws.vsync = false;
  ws.finishEachFrame = true;  // frame times include the rasterising
  ws.fixedFrameSeconds = 1.0f / 60;
  if (argc > 2) ws.renderer.shadowMapSize = std::atoi(argv[2]);
  engine::SdlBackend backend(e, ws);
  if (backend.Open() != engine::OpenResult::Opened) {
    std::fprintf(stderr, "render_bench: no GL ES window: %s\n", backend.problem().c_str());
    return 1;
  }
  render_test::TestScene scene;
  render_test::BuildTestScene(e, scene, 11);
  for (engine::Object* car : scene.cars) car->AddComponent<Drive>();

  for (int i = 0; i < 30; ++i) backend.Frame();
  std::vector<double> game, cpu, tick, submit, whole, draws, tris;
  for (int i = 0; i < frames; ++i) {
    backend.Frame();
    const engine::FrameTimes& t = backend.times();
    const engine::RenderStats& s = backend.renderer().stats();
    tick.push_back(t.tickMs);
    submit.push_back(t.submitMs);
    game.push_back(t.tickMs + t.submitMs);
    cpu.push_back(t.gameCpuMs);
    whole.push_back(t.frameMs);
    draws.push_back(s.drawCalls);
    tris.push_back(static_cast<double>(s.triangles));
  }
  const engine::RenderStats& s = backend.renderer().stats();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("render_bench: 960x540, 11 cars (%d mesh renderers drawn, %d casting shadows), %d frames\n",
              s.meshesDrawn, s.shadowCasters, frames);
  std::printf("  draw calls per frame      %.0f   (target <= 150)\n", Median(draws));
  std::printf("  triangles per frame       %.0f   (target <= 250000)\n", Median(tris));
  std::printf("  game frame CPU, median    %.3f ms  (main thread's CPU time over Tick + culling/batching/submission)\n",
              Median(cpu));
  std::printf(
      "  game frame wall, median   %.3f ms  (Tick %.3f ms + submission %.3f ms, the latter waiting on the\n"
      "                            software renderer where a texture just drawn, the shadow map, is read)\n",
      Median(game), Median(tick), Median(submit));
  std::printf("  whole frame, median       %.2f ms  (with rasterising, glFinish before swap)\n", Median(whole));
  std::printf("  peak resident memory      %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
