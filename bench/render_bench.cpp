// Renderer cost of race frames through SDL's offscreen driver (960x540 unless asked), in two scenes:
//  - "boxes": 11 box cars (six parts each) on a ground plane under a sun with shadows, three widgets;
//  - "race": the real game on Track0 with ten opponents (a level of the career), every car driven by the
//    computer, the race's heads-up display over it.
// Prints medians per frame of draw calls, triangles, the main thread's CPU time over the game's own frame
// (Tick: logic and physics; then culling, batching and draw submission) and the whole frame time including
// the rasterising; then the peak memory of the process.
//
//   taskset -c 0,1 build/release/bench/render_bench [frames] [boxes|race|both|menu] [frame.png]
//       [--size WxH] [--quality low|medium|high|all] [--track N] [--warm-up SECONDS] [--set NAME=VALUE]...
// --set changes one of the preset's settings, to measure what it costs: shadowMap, blobShadows,
// vertexLighting, plainSky, cheapMatte, staticShadows (0 or 1), shadowMapSize, renderMaxShortSide (pixels),
// renderScale.
// With a file name, the last race frame is saved there as PNG, to see what was measured (with --quality
// all, one file per preset: frame-low.png...). Without --quality the renderer's own defaults are used.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "content/testing/field_race.h"
#include "data/object_names.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/backends/sdl/sdl_backend.h"
#include "platform/render/quality.h"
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

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct BenchOptions {
  int width = 960, height = 540;
  int track = 0;
  double warmUpSeconds = 6;  ///< of the race before measuring: past the start lights and into the first bends
  std::vector<std::optional<engine::Quality>> qualities{std::nullopt};
  std::vector<std::pair<std::string, double>> overrides;  ///< --set, in order
};

/// Applies one --set; false for a name it does not know.
bool Override(engine::RendererSettings& s, const std::string& name, double v) {
  bool on = v != 0;
  if (name == "shadowMap")
    s.shadowMap = on;
  else if (name == "blobShadows")
    s.blobShadows = on;
  else if (name == "vertexLighting")
    s.vertexLighting = on;
  else if (name == "plainSky")
    s.plainSky = on;
  else if (name == "cheapMatte")
    s.cheapMatte = on;
  else if (name == "staticShadows")
    s.staticShadows = on;
  else if (name == "shadowMapSize")
    s.shadowMapSize = static_cast<int>(v);
  else if (name == "renderMaxShortSide")
    s.renderMaxShortSide = static_cast<int>(v);
  else if (name == "renderScale")
    s.renderScale = static_cast<float>(v);
  else
    return false;
  return true;
}
BenchOptions options;

engine::WindowSettings BenchWindow(std::optional<engine::Quality> quality) {
  engine::WindowSettings ws;
  ws.width = options.width;
  ws.height = options.height;
  if (quality) ws.renderer = engine::WithQuality(ws.renderer, *quality);
  for (const auto& [name, value] : options.overrides) Override(ws.renderer, name, value);
  ws.vsync = false;
  ws.finishEachFrame = true;  // frame times include the rasterising
  ws.fixedFrameSeconds = 1.0f / 60;
  ws.audio = false;
  return ws;
}

/// Measures `frames` frames and prints the figures.
void Measure(const char* name, engine::SdlBackend& backend, int frames) {
  std::vector<double> cpu, tick, submit, whole, draws, tris, allCpu;
  for (int i = 0; i < frames; ++i) {
    double cpu0 = ProcessCpuMs();
    if (!backend.Frame()) break;
    allCpu.push_back(ProcessCpuMs() - cpu0);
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
  const std::string& preset = backend.renderer().settings().preset;
  std::printf("%s, %s: %dx%d (3D at %dx%d), %d mesh renderers drawn, %d culled, %d casting shadows, %zu frames\n", name,
              preset.empty() ? "default settings" : preset.c_str(), backend.width(), backend.height(), s.sceneWidth,
              s.sceneHeight, s.meshesDrawn, s.meshesCulled, s.shadowCasters, whole.size());
  std::printf("  draw calls per frame      %.0f   (target <= 150)\n", Median(draws));
  std::printf("  triangles per frame       %.0f   (target <= 250000)\n", Median(tris));
  std::printf("  game frame CPU, median    %.3f ms  (main thread's CPU time over Tick + culling/batching/submission)\n",
              Median(cpu));
  std::printf(
      "  game frame wall, median   %.3f ms  (Tick %.3f ms + submission %.3f ms; submission waits where the\n"
      "                            software renderer must finish the shadow map before the main pass)\n",
      Median(tick) + Median(submit), Median(tick), Median(submit));
  std::printf("  whole frame, median       %.2f ms  (with rasterising, glFinish before swap)\n", Median(whole));
  std::printf("  CPU of all threads, median %.2f ms per frame  (the work behind the frame, less sensitive to load)\n",
              Median(allCpu));
}

int Boxes(int frames, std::optional<engine::Quality> quality) {
  engine::Engine e;
  engine::SdlBackend backend(e, BenchWindow(quality));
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

// Saves the frame the backend drew last to a PNG file (one per preset when several are measured).
void SaveShot(engine::SdlBackend& backend, std::optional<engine::Quality> quality, std::string shot) {
  if (shot.empty()) return;
  if (options.qualities.size() > 1 && quality) {
    size_t dot = shot.rfind('.');
    std::string suffix = std::string("-") + engine::QualityName(*quality);
    shot = dot == std::string::npos ? shot + suffix : shot.substr(0, dot) + suffix + shot.substr(dot);
  }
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

// The menu scene as the game starts: the garage showroom under the main panel and its bars.
int Menu(int frames, std::optional<engine::Quality> quality, const std::string& shot) {
  auto game = content::testing::MakeGame(/*physics=*/true);
  engine::SdlBackend backend(*game, BenchWindow(quality));
  if (backend.Open() != engine::OpenResult::Opened) {
    std::fprintf(stderr, "render_bench: no GL ES window: %s\n", backend.problem().c_str());
    return 1;
  }
  for (int i = 0; i < 30; ++i) backend.Frame();
  Measure("menu", backend, frames);
  SaveShot(backend, quality, shot);
  return 0;
}

int Race(int frames, std::optional<engine::Quality> quality, std::string shot) {
  auto game = content::testing::MakeGame(/*physics=*/true);
  engine::Engine& e = *game;
  engine::SdlBackend backend(e, BenchWindow(quality));
  if (backend.Open() != engine::OpenResult::Opened) {
    std::fprintf(stderr, "render_bench: no GL ES window: %s\n", backend.problem().c_str());
    return 1;
  }
  // The content reads the stored choice to pick its level of detail, as the game's own start does.
  if (quality) e.settings().SetInt("Kalo_Quality", static_cast<int32_t>(*quality));
  e.settings().SetInt("Kalo_Level", 46);  // a level with ten opponents
  e.settings().SetInt("Kalo_TrackNumber", options.track);
  e.settings().SetInt("Kalo_Difficulty", 19);
  e.settings().SetInt("Kalo_TotalLaps", 3);
  e.LoadScene(kalo::names::TrackSceneName(options.track));
  backend.Frame();
  engine::Object* managerObject = e.Find(kalo::names::kRaceManager);
  auto* manager = managerObject ? managerObject->GetComponent<kalo::RaceManager>() : nullptr;
  if (!manager || manager->raceCars.size() != 11) {
    std::fprintf(stderr, "render_bench: the race did not set itself up with eleven cars\n");
    return 1;
  }
  if (engine::Object* player = manager->playerCarObject.Get()) kalo::AddComputerDriver(*player);
  for (int i = 0; i < static_cast<int>(60 * options.warmUpSeconds); ++i) backend.Frame();
  std::string name = "race (Track" + std::to_string(options.track) + ", 11 cars)";
  Measure(name.c_str(), backend, frames);
  SaveShot(backend, quality, shot);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 || options.width < 64 ||
          options.height < 64) {
        std::fprintf(stderr, "render_bench: bad --size %s (WxH)\n", argv[i]);
        return 2;
      }
    } else if (a == "--set" && i + 1 < argc) {
      std::string kv = argv[++i];
      size_t eq = kv.find('=');
      engine::RendererSettings probe;
      char* end = nullptr;
      double value = eq == std::string::npos ? 0 : std::strtod(kv.c_str() + eq + 1, &end);
      if (eq == std::string::npos || !end || *end || !Override(probe, kv.substr(0, eq), value)) {
        std::fprintf(stderr, "render_bench: bad --set %s (NAME=NUMBER, a renderer setting)\n", kv.c_str());
        return 2;
      }
      options.overrides.emplace_back(kv.substr(0, eq), value);
    } else if (a == "--track" && i + 1 < argc) {
      options.track = std::atoi(argv[++i]);
    } else if (a == "--warm-up" && i + 1 < argc) {
      options.warmUpSeconds = std::max(0.0, std::atof(argv[++i]));
    } else if (a == "--quality" && i + 1 < argc) {
      std::string q = argv[++i];
      options.qualities.clear();
      if (q == "all") {
        options.qualities = {engine::Quality::Low, engine::Quality::Medium, engine::Quality::High};
      } else if (auto parsed = engine::QualityFromName(q)) {
        options.qualities = {*parsed};
      } else {
        std::fprintf(stderr, "render_bench: bad --quality %s (low, medium, high or all)\n", q.c_str());
        return 2;
      }
    } else {
      positional.push_back(a);
    }
  }
  int frames = positional.size() > 0 ? std::max(10, std::atoi(positional[0].c_str())) : 300;
  std::string which = positional.size() > 1 ? positional[1] : "both";
  std::string shot = positional.size() > 2 ? positional[2] : "";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  int status = 0;
  for (auto quality : options.qualities) {
    if (which == "boxes" || which == "both") status |= Boxes(frames, quality);
    if (which == "race" || which == "both") status |= Race(frames, quality, shot);
    if (which == "menu") status |= Menu(frames, quality, shot);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory of the process: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return status;
}
