// The game's executable: a window when it can open one, headless on request.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/app.h"
#include "apps/screen_tour.h"

#if KALO_WINDOW
#include "apps/quality.h"
#include "platform/backends/sdl/sdl_backend.h"

namespace {

const auto kStarted = std::chrono::steady_clock::now();  // as the program starts, before main

int RunWindow(app::Game& game) {
  const app::Options& o = game.options;
  engine::WindowSettings ws;
  ws.startedAt = kStarted;
  ws.width = o.windowWidth;
  ws.height = o.windowHeight;
  ws.fullscreen = o.fullscreen;
  if (o.screenshotAfter) {
    ws.screenshotAfter = *o.screenshotAfter;
    ws.screenshotFile = o.screenshotFile;
  }
  if (o.frames) ws.limits.frames = *o.frames;
  if (o.seconds) ws.limits.gameSeconds = *o.seconds;
  app::QualityKeeper quality(*game.engine, o.quality);
  ws.renderer = engine::WithQuality(ws.renderer, quality.current());
  ws.finishEachFrame = quality.measuring();
  // The 3D scale follows the frame time once the first start's measurement is done; screenshots and the
  // tour keep every frame at the preset's own scale, so that they show the same on every machine.
  const bool adaptive = !o.screenshotAfter && o.tour.empty();
  ws.adaptiveScale = adaptive && !quality.measuring();
  engine::SdlBackend backend(*game.engine, ws);
  // Each frame, with the last frame's times: the first start's measurement, and presets stored meanwhile.
  game.engine->AddFrameListener([&] {
    const engine::FrameTimes& t = backend.times();
    bool wasMeasuring = quality.measuring();
    auto change = quality.AfterFrame(t.tickMs + t.submitMs + std::max(0.0, t.gpuWaitMs));
    if (wasMeasuring && !quality.measuring()) {
      backend.SetFinishEachFrame(false);
      backend.SetAdaptiveScale(adaptive);
    }
    if (change) backend.renderer().SetSettings(engine::WithQuality(backend.renderer().settings(), *change));
  });
  switch (backend.Open()) {
    case engine::OpenResult::Opened:
      if (!o.tour.empty())
        return app::PlayTour(
            game, [&](std::function<void()> hook) { backend.beforeTick = [hook](engine::Engine&) { hook(); }; },
            [&] { return backend.Frame(); }, o.tour);
      if (!o.autoplay.empty())
        return app::PlayAutoplay(
            game, [&](std::function<void()> hook) { backend.beforeTick = [hook](engine::Engine&) { hook(); }; },
            [&] { return backend.Frame(); });
      return backend.Run();
    case engine::OpenResult::NoDisplay:
      // Without a screen the game still shows itself working: the scripted player races level 1.
      std::fprintf(stderr, "kalo: no display to open a window on (%s); playing level 1 headless instead\n",
                   backend.problem().c_str());
      if (game.options.autoplay.empty()) game.options.autoplay = "1";
      return app::RunHeadless(game);
    case engine::OpenResult::Failed:
      break;
  }
  std::fprintf(stderr, "kalo: %s\n", backend.problem().c_str());
  return 1;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#if KALO_WINDOW
  return app::Main(args, RunWindow);
#else
  return app::Main(args, nullptr);
#endif
}
