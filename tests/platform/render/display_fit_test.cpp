#include "platform/render/display_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using engine::CanvasFacts;
using engine::RendererSpeed;
using engine::RenderScaleGovernor;

TEST(CanvasPixelRatio, PhonesTabletsDesktopsAndSlowRenderers) {
  struct Case {
    CanvasFacts facts;
    double ratio;
  } cases[] = {
      {{2, 844, 390, RendererSpeed::Normal}, 1.5},         // a phone held sideways
      {{3, 390, 844, RendererSpeed::Normal}, 1.5},         // upright, at ratio 3
      {{1, 844, 390, RendererSpeed::Normal}, 1},           // never above the device's own
      {{2, 844, 390, RendererSpeed::Slow}, 1},             // slow: one pixel per CSS pixel
      {{2, 1024, 768, RendererSpeed::Normal}, 2},          // a tablet is not a phone
      {{2, 1024, 768, RendererSpeed::Slow}, 540.0 / 768},  // slow: 540 lines
      {{1, 1920, 1080, RendererSpeed::Slow}, 0.5},         // the text must still read
      {{0.8, 1920, 1080, RendererSpeed::Normal}, 0.8},     // a zoomed-out page keeps its ratio
      {{std::nan(""), 844, 390, RendererSpeed::Normal}, 1},
      {{-2, 844, 390, RendererSpeed::Normal}, 1},
      {{2, 0, 0, RendererSpeed::Normal}, 2},  // no size yet: the device's
      {{2, std::nan(""), 390, RendererSpeed::Slow}, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(engine::CanvasPixelRatio(c.facts), c.ratio, 1e-9)
        << c.facts.deviceRatio << " " << c.facts.cssWidth << "x" << c.facts.cssHeight << " speed "
        << static_cast<int>(c.facts.speed);
}

TEST(CanvasPixelRatio, SoftwareRenderersAreKnownByName) {
  for (const char* name :
       {"llvmpipe (LLVM 15.0.6, 256 bits)", "Google SwiftShader",
        "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)",
        "Microsoft Basic Render Driver (Software)", "softpipe"})
    EXPECT_TRUE(engine::IsSoftwareRenderer(name)) << name;
  for (const char* name :
       {"Mali-G52", "Adreno (TM) 610", "Apple GPU", "WebKit WebGL", "ANGLE (Intel, Mesa Intel(R) UHD)", ""})
    EXPECT_FALSE(engine::IsSoftwareRenderer(name)) << name;
}

/// Frames whose time follows the scale the governor chose: `fixedMs` that no scale changes plus `pixelMs`
/// at full scale, by the share of pixels.
struct Device {
  double fixedMs, pixelMs;
  double FrameMs(float scale) const { return fixedMs + pixelMs * scale * scale; }
};

/// Runs frames for `seconds` of frame time; returns the number of scale changes and, in settledAfterMs, when
/// the last one happened.
int Play(RenderScaleGovernor& g, const std::function<double(float)>& frameMs, double seconds,
         double* lastChangeMs = nullptr) {
  int changes = 0;
  for (double t = 0; t < seconds * 1000;) {
    double ms = frameMs(g.scale());
    t += ms;
    if (g.AfterFrame(ms)) {
      ++changes;
      if (lastChangeMs) *lastChangeMs = t;
    }
  }
  return changes;
}

TEST(RenderScaleGovernor, SettlesWithinThreeSecondsAndThenStaysPut) {
  struct Case {
    Device device;
    float settlesAt;
  } cases[] = {
      {{8, 8}, 1.0f},     // fast: never leaves full scale
      {{10, 40}, 0.72f},  // 50 ms at full scale: steps down until under 33 ms
      {{20, 200}, 0.5f},  // far too slow: the smallest step, and it stays there
      {{40, 10}, 0.5f},   // what the scale does not change: down to the bottom, nothing better to do
  };
  for (const Case& c : cases) {
    RenderScaleGovernor g;
    double last = 0;
    auto frames = [&](float s) { return c.device.FrameMs(s); };
    Play(g, frames, 3, &last);
    EXPECT_FLOAT_EQ(g.scale(), c.settlesAt) << c.device.fixedMs << " + " << c.device.pixelMs;
    EXPECT_LE(last, 3000);
    EXPECT_EQ(Play(g, frames, 60), 0) << "a steady scene keeps its scale";
  }
}

TEST(RenderScaleGovernor, AStepBackUpThatDoesNotFitIsNotTriedAgainForAWhile) {
  // 19 ms at 0.85 (fast enough to try 1.0), 36 ms at 1.0: one bounce, then a long hold.
  RenderScaleGovernor::Settings s;
  RenderScaleGovernor g(s);
  auto frames = [](float scale) { return scale > 0.9f ? 36.0 : 19.0; };
  int changes = Play(g, frames, 10);
  EXPECT_LE(changes, 3) << "down, up, down again, then held";
  EXPECT_FLOAT_EQ(g.scale(), 0.85f);
  EXPECT_EQ(Play(g, frames, 15), 0);
  // Past the hold it may try once more, and is taken back at once.
  int later = Play(g, frames, 40);
  EXPECT_LE(later, 2);
}

TEST(RenderScaleGovernor, StrayFramesAndNonsenseMoveNothing) {
  RenderScaleGovernor g;
  for (int i = 0; i < 600; ++i) {
    double ms = i % 7 == 0 ? 120 : 16.7;  // one frame in seven is a hitch
    EXPECT_FALSE(g.AfterFrame(ms));
    EXPECT_FALSE(g.AfterFrame(std::nan("")));
    EXPECT_FALSE(g.AfterFrame(-5));
    EXPECT_FALSE(g.AfterFrame(0));
  }
  EXPECT_FLOAT_EQ(g.scale(), 1.0f);
  // Slow at last: within half a second, down as far as the pixels alone would need (50 ms * 0.72^2 < 33 ms).
  Play(
      g, [](float) { return 50.0; }, 0.55);
  EXPECT_EQ(g.step(), 2);
  g.Reset();
  EXPECT_FLOAT_EQ(g.scale(), 1.0f);
}

}  // namespace
