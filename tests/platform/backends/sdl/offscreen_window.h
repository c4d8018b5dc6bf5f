// An offscreen window for tests: SDL's offscreen video driver, so no display is needed.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/backends/sdl/sdl_backend.h"

namespace render_test {

struct Pixel {
  int r, g, b;
};

class OffscreenWindow {
 public:
  /// Opens a window of the size; false when this machine cannot make a GL ES context (tests skip then).
  bool Open(engine::Engine& e, int width, int height, const char* audioDriver = "dummy") {
    KeepGlDriverLoaded();
    // KALO_TEST_VIDEODRIVER=x11 under xvfb-run opens a real X window instead.
    const char* driver = std::getenv("KALO_TEST_VIDEODRIVER");
    setenv("SDL_VIDEODRIVER", driver && *driver ? driver : "offscreen", 1);
    setenv("SDL_AUDIODRIVER", audioDriver, 1);
    engine::WindowSettings ws;
    ws.width = width;
    ws.height = height;
    ws.fixedFrameSeconds = 1.0f / 60;
    ws.vsync = false;
    ws.renderer.shadowMapSize = 1024;
    backend = std::make_unique<engine::SdlBackend>(e, ws);
    return backend->Open() == engine::OpenResult::Opened;
  }

  /// Runs one frame and returns its pixels (rows from the top).
  const std::vector<uint8_t>& Shoot() {
    backend->CaptureNextFrame();
    backend->Frame();
    return backend->capture();
  }

  Pixel At(int x, int yFromTop) const {
    const auto& px = backend->capture();
    size_t i = (static_cast<size_t>(yFromTop) * backend->width() + x) * 4;
    return {px[i], px[i + 1], px[i + 2]};
  }
  /// Mean colour of a square around a point.
  Pixel Mean(int x, int yFromTop, int half = 3) const {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = yFromTop - half; y <= yFromTop + half; ++y)
      for (int xx = x - half; xx <= x + half; ++xx) {
        if (xx < 0 || y < 0 || xx >= backend->width() || y >= backend->height()) continue;
        Pixel p = At(xx, y);
        r += p.r, g += p.g, b += p.b, ++n;
      }
    if (!n) return {0, 0, 0};
    return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
  }

  std::unique_ptr<engine::SdlBackend> backend;

  /// Mesa keeps a little memory for the life of the process; once SDL unloads the driver the leak
  /// checker can no longer tell whose it was. Pinning the driver keeps its name on those reports (see
  /// the suppressions in sdl_backend_test.cpp).
  static void KeepGlDriverLoaded() {
    for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
      dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  }
};

}  // namespace render_test
